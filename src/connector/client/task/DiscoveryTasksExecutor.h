// Runs DISCOVER tasks: one job on the worker pool starts the device-access client's scan, with
// the pool itself as the scan's executor. The task's monitor receives the scan's findings,
// progress and end and is the only way into its reporter; stopping it reports STOPPED at once
// while the scan runs on unheard.
#pragma once

#include <memory>
#include <mutex>

#include "connector/client/task/TasksExecutor.h"
#include "platform/concurrent/CachedThreadPool.h"
#include "tavrel/api/client/TavrelClient.h"
#include "tavrel/api/client/discovery/ClientDiscoveryListener.h"
#include "tavrel/api/client/discovery/ClientDiscoveryRequest.h"

namespace connector::client::task {

class DiscoveryTasksExecutor final : public TasksExecutor {
  public:
    // Called concurrently by the scan's probe threads and by whoever stops the task; its
    // operations exclude each other and do nothing once it has ended.
    class DiscoveryMonitor final : public TaskExecution,
                                   public tavrel::api::client::discovery::ClientDiscoveryListener {
      public:
        explicit DiscoveryMonitor(std::shared_ptr<ExecutionContext> executionContext);

        // A device found: sent at once as a RUNNING response.
        void onResult(const tavrel::api::client::ClientResponse::Ptr& result) override;
        void onProgress(double progress) override;
        void onFinish() override;
        void stop() override;

      private:
        const std::shared_ptr<ExecutionContext> executionContext_;
        std::mutex mutex_;  // taken alone; held while the reporter sends
        bool stopped_ = false;
    };

    DiscoveryTasksExecutor(std::shared_ptr<platform::concurrent::CachedThreadPool> executor,
                           std::shared_ptr<tavrel::api::client::TavrelClient> tavrelClient);

    // Throws IllegalArgumentException for a type other than DISCOVER, and
    // UnableToStartTaskException for a description that is no ClientDiscoveryRequest or a
    // pool that takes no job.
    std::shared_ptr<TaskExecution> start(
        const api::v1::TaskTypeReference::Ptr& type, const platform::lang::Ref& taskDescription,
        const std::shared_ptr<ExecutionContext>& executionContext) override;

  private:
    std::shared_ptr<DiscoveryMonitor> discover(
        std::shared_ptr<const tavrel::api::client::discovery::ClientDiscoveryRequest> request,
        const std::shared_ptr<ExecutionContext>& executionContext);

    const std::shared_ptr<platform::concurrent::CachedThreadPool> executor_;
    const std::shared_ptr<tavrel::api::client::TavrelClient> tavrelClient_;
};

}  // namespace connector::client::task
