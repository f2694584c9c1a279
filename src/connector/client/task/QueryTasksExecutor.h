// Runs QUERY tasks: one job on the worker pool asks the device-access client for the request's
// parameters and reports the answer (SUCCEEDED) or the failure (FAILED). Stopping a query that
// has not begun drops it; stopping a running one fires its cancellation, and it still reports
// its own end.
#pragma once

#include <memory>

#include "connector/client/task/TasksExecutor.h"
#include "platform/concurrent/CachedThreadPool.h"
#include "tavrel/api/client/ClientRequest.h"
#include "tavrel/api/client/TavrelClient.h"

namespace connector::client::task {

class QueryTasksExecutor final : public TasksExecutor {
  public:
    QueryTasksExecutor(std::shared_ptr<platform::concurrent::CachedThreadPool> executor,
                       std::shared_ptr<tavrel::api::client::TavrelClient> tavrelClient);

    // Throws IllegalArgumentException for a type other than QUERY, UnableToStartTaskException
    // unless the description is a ClientRequest, and RejectedExecutionException when the pool
    // takes no job.
    std::shared_ptr<TaskExecution> start(
        const api::v1::TaskTypeReference::Ptr& type, const platform::lang::Ref& taskDescription,
        const std::shared_ptr<ExecutionContext>& executionContext) override;

  private:
    static void query(tavrel::api::client::TavrelClient& client,
                      const tavrel::api::client::ClientRequest& command,
                      ExecutionContext& executionContext);

    const std::shared_ptr<platform::concurrent::CachedThreadPool> executor_;
    const std::shared_ptr<tavrel::api::client::TavrelClient> tavrelClient_;
};

}  // namespace connector::client::task
