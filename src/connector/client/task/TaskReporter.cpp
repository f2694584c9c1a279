#include "connector/client/task/TaskReporter.h"

#include "connector/api/v1/TaskResponse.h"
#include "connector/api/v1/TaskStateReferences.h"
#include "connector/api/v1/stream/ThrowableValue.h"

namespace connector::client::task {

using api::v1::TaskResponse;
using api::v1::TaskStateReferences;

namespace {
std::int64_t systemMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}
}  // namespace

TaskReporter::TaskReporter(std::shared_ptr<api::v1::AgentConnector> wsClient, std::string taskId,
                           std::shared_ptr<TaskFinishListener> listener, Clock clock,
                           std::chrono::milliseconds progressReportPeriod)
    : wsClient_(std::move(wsClient)),
      taskId_(std::move(taskId)),
      listener_(std::move(listener)),
      clock_(clock ? std::move(clock) : Clock(systemMillis)),
      progressReportPeriod_(progressReportPeriod.count()),
      state_(TaskStateReferences::RUNNING()) {}

void TaskReporter::reportResult(platform::lang::Ref result) {
    result_ = std::move(result);
}

void TaskReporter::reportProgress(double progress) {
    progress_ = progress;
    const std::int64_t now = clock_();
    if (!nextProgressReport_) {
        nextProgressReport_ = now + progressReportPeriod_;
    } else if (now >= *nextProgressReport_) {
        flush();
    }
}

void TaskReporter::flush() {
    platform::lang::Ref result = std::move(result_);
    result_ = nullptr;
    nextProgressReport_.reset();
    wsClient_->reportResult(nullptr, std::make_shared<const TaskResponse>(
                                         taskId_, progress_, std::move(result), state_));
}

void TaskReporter::finish(const api::v1::TaskStateReference::Ptr& state) {
    state_ = state;
    try {
        flush();
    } catch (...) {
        listener_->onFinish(taskId_);
        throw;
    }
    listener_->onFinish(taskId_);
}

void TaskReporter::succeeded() {
    finish(TaskStateReferences::SUCCEEDED());
}

void TaskReporter::stopped() {
    finish(TaskStateReferences::STOPPED());
}

void TaskReporter::failed(std::exception_ptr cause) {
    result_ = api::v1::stream::ThrowableValue::of(cause);
    finish(TaskStateReferences::FAILED());
}

void TaskReporter::abandoned() {
    listener_->onFinish(taskId_);
}

}  // namespace connector::client::task
