#include "connector/client/task/QueryTasksExecutor.h"

#include "connector/api/v1/TaskTypeReferences.h"
#include "connector/client/task/UnableToStartTaskException.h"

namespace connector::client::task {

using tavrel::api::client::ClientRequest;

namespace {

class QueryExecution final : public TaskExecution {
  public:
    explicit QueryExecution(std::shared_ptr<platform::concurrent::Future> job)
        : job_(std::move(job)) {}
    void stop() override { job_->cancel(); }

  private:
    std::shared_ptr<platform::concurrent::Future> job_;
};

}  // namespace

QueryTasksExecutor::QueryTasksExecutor(
    std::shared_ptr<platform::concurrent::CachedThreadPool> executor,
    std::shared_ptr<tavrel::api::client::TavrelClient> tavrelClient)
    : executor_(std::move(executor)), tavrelClient_(std::move(tavrelClient)) {}

std::shared_ptr<TaskExecution> QueryTasksExecutor::start(
    const api::v1::TaskTypeReference::Ptr& type, const platform::lang::Ref& taskDescription,
    const std::shared_ptr<ExecutionContext>& executionContext) {
    if (!type || !type->equals(*api::v1::TaskTypeReferences::QUERY()))
        throw platform::lang::IllegalArgumentException();
    if (!taskDescription) throw UnableToStartTaskException("No task description");
    auto request = std::dynamic_pointer_cast<const ClientRequest>(taskDescription);
    if (!request)
        throw UnableToStartTaskException("Wrong class of task description class " +
                                         std::string(taskDescription->javaClassName()));
    auto job =
        executor_->submit([client = tavrelClient_, request,
                           executionContext] { query(*client, *request, *executionContext); },
                          [executionContext] { executionContext->abandoned(); });
    return std::make_shared<QueryExecution>(std::move(job));
}

void QueryTasksExecutor::query(tavrel::api::client::TavrelClient& client,
                               const ClientRequest& command, ExecutionContext& executionContext) {
    try {
        auto response = client.retrieveParams(command);
        executionContext.reportResult(std::move(response));
        executionContext.succeeded();
    } catch (...) {
        executionContext.failed(std::current_exception());
    }
}

}  // namespace connector::client::task
