// Turns one task's results, progress and end into responses to the server. Progress alone is
// sent at most once per window (5000 ms): the first progress call after any response arms the
// window, and the first call at or after its end sends. Every response after the first
// progress call carries the last progress value. Used by one thread at a time; holds no lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "connector/api/v1/AgentConnector.h"
#include "connector/api/v1/TaskStateReference.h"
#include "connector/client/task/ExecutionContext.h"

namespace connector::client::task {

class TaskReporter final : public ExecutionContext {
  public:
    static constexpr std::chrono::milliseconds PROGRESS_REPORT_PERIOD{5000};
    // Wall-clock time in milliseconds.
    using Clock = std::function<std::int64_t()>;

    // Told once, when the task has reached its end.
    class TaskFinishListener {
      public:
        virtual ~TaskFinishListener() = default;
        virtual void onFinish(const std::string& taskId) = 0;

      protected:
        TaskFinishListener() = default;
    };

    // An empty clock reads the system clock.
    TaskReporter(std::shared_ptr<api::v1::AgentConnector> wsClient, std::string taskId,
                 std::shared_ptr<TaskFinishListener> listener, Clock clock = {},
                 std::chrono::milliseconds progressReportPeriod = PROGRESS_REPORT_PERIOD);

    void reportResult(platform::lang::Ref result) override;
    void reportProgress(double progress) override;
    void flush() override;
    // The final three send their response and then tell the listener, also when sending
    // failed; the failure is raised after that.
    void succeeded() override;
    void stopped() override;
    void failed(std::exception_ptr cause) override;
    void abandoned() override;

    const std::string& getTaskId() const noexcept { return taskId_; }

  private:
    void finish(const api::v1::TaskStateReference::Ptr& state);

    const std::shared_ptr<api::v1::AgentConnector> wsClient_;
    const std::string taskId_;
    const std::shared_ptr<TaskFinishListener> listener_;
    const Clock clock_;
    const std::int64_t progressReportPeriod_;

    api::v1::TaskStateReference::Ptr state_;
    platform::lang::Ref result_;
    std::optional<double> progress_;
    std::optional<std::int64_t> nextProgressReport_;
};

}  // namespace connector::client::task
