// Picks the executor for a task by its type: QUERY and DISCOVER; any other type is refused.
#pragma once

#include <memory>

#include "connector/client/task/DiscoveryTasksExecutor.h"
#include "connector/client/task/QueryTasksExecutor.h"
#include "connector/client/task/TasksExecutor.h"

namespace connector::client::task {

class DefaultTasksExecutor final : public TasksExecutor {
  public:
    DefaultTasksExecutor(std::shared_ptr<DiscoveryTasksExecutor> discoveryTasksExecutor,
                         std::shared_ptr<QueryTasksExecutor> queryTasksExecutor);

    // Throws UnableToStartTaskException "Not supported task type: " + the type's text form
    // ("null" when absent), or whatever the chosen executor throws.
    std::shared_ptr<TaskExecution> start(
        const api::v1::TaskTypeReference::Ptr& type, const platform::lang::Ref& taskDescription,
        const std::shared_ptr<ExecutionContext>& executionContext) override;

  private:
    const std::shared_ptr<DiscoveryTasksExecutor> discoveryTasksExecutor_;
    const std::shared_ptr<QueryTasksExecutor> queryTasksExecutor_;
};

}  // namespace connector::client::task
