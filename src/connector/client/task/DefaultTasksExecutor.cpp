#include "connector/client/task/DefaultTasksExecutor.h"

#include "connector/api/v1/TaskTypeReferences.h"
#include "connector/client/task/UnableToStartTaskException.h"

namespace connector::client::task {

using api::v1::TaskTypeReferences;

DefaultTasksExecutor::DefaultTasksExecutor(
    std::shared_ptr<DiscoveryTasksExecutor> discoveryTasksExecutor,
    std::shared_ptr<QueryTasksExecutor> queryTasksExecutor)
    : discoveryTasksExecutor_(std::move(discoveryTasksExecutor)),
      queryTasksExecutor_(std::move(queryTasksExecutor)) {}

std::shared_ptr<TaskExecution> DefaultTasksExecutor::start(
    const api::v1::TaskTypeReference::Ptr& type, const platform::lang::Ref& taskDescription,
    const std::shared_ptr<ExecutionContext>& executionContext) {
    if (type && type->equals(*TaskTypeReferences::QUERY()))
        return queryTasksExecutor_->start(type, taskDescription, executionContext);
    if (type && type->equals(*TaskTypeReferences::DISCOVER()))
        return discoveryTasksExecutor_->start(type, taskDescription, executionContext);
    throw UnableToStartTaskException("Not supported task type: " +
                                     (type ? type->toString() : std::string("null")));
}

}  // namespace connector::client::task
