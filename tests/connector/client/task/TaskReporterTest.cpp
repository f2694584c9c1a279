#include "connector/client/task/TaskReporter.h"

#include <gtest/gtest.h>

#include "connector/api/v1/stream/ThrowableValue.h"
#include "connector/client/task/TaskFakes.h"
#include "connector/client/task/TasksExecutorModule.h"
#include "platform/lang/Exceptions.h"

namespace connector::client::task {
namespace {

using testing::RecordingConnector;
using testing::stateOf;

class CountingListener final : public TaskReporter::TaskFinishListener {
  public:
    void onFinish(const std::string& taskId) override { finished.push_back(taskId); }
    std::vector<std::string> finished;
};

class TaskReporterTest : public ::testing::Test {
  protected:
    TaskReporter reporter(const std::string& id = "task-1") {
        return TaskReporter(connector_, id, listener_, [this] { return now_; });
    }

    std::int64_t now_ = 1'000'000;
    std::shared_ptr<RecordingConnector> connector_ = std::make_shared<RecordingConnector>();
    std::shared_ptr<CountingListener> listener_ = std::make_shared<CountingListener>();
};

TEST_F(TaskReporterTest, TheAgentsTimeConstants) {
    EXPECT_EQ(TaskReporter::PROGRESS_REPORT_PERIOD, std::chrono::milliseconds(5000));
    EXPECT_EQ(TasksExecutorModule::SHUTDOWN_TIMEOUT, std::chrono::milliseconds(10000));
    const TasksExecutorModule::Timing timing;
    EXPECT_EQ(timing.shutdownTimeout, std::chrono::milliseconds(10000));
    EXPECT_EQ(timing.progressReportPeriod, std::chrono::milliseconds(5000));
    EXPECT_EQ(timing.poolKeepAlive, std::chrono::milliseconds(60000));
}

TEST_F(TaskReporterTest, ProgressEveryHundredMillisecondsIsSentOncePerWindow) {
    auto r = reporter();
    const std::int64_t start = now_;
    std::vector<std::int64_t> sentAt;
    for (int step = 0; step <= 160; ++step) {
        now_ = start + step * 100;
        const auto before = connector_->responses().size();
        r.reportProgress(step / 160.0);
        if (connector_->responses().size() > before) sentAt.push_back(now_ - start);
    }
    // Each response clears the window, and the next call arms a new one.
    EXPECT_EQ(sentAt, (std::vector<std::int64_t>{5000, 10100, 15200}));
    for (const auto& response : connector_->responses()) {
        EXPECT_EQ(stateOf(response), "RUNNING");
        EXPECT_EQ(response->getData(), nullptr);
        EXPECT_EQ(*response->getId(), "task-1");
    }
    EXPECT_DOUBLE_EQ(*connector_->responses()[0]->getProgress(), 50 / 160.0);
    r.succeeded();
    const auto last = connector_->responses().back();
    EXPECT_EQ(stateOf(last), "SUCCEEDED");
    EXPECT_DOUBLE_EQ(*last->getProgress(), 1.0);
    EXPECT_EQ(listener_->finished, std::vector<std::string>{"task-1"});
}

TEST_F(TaskReporterTest, ADeviceFoundIsSentAtOnceAndDropsTheArmedWindow) {
    auto r = reporter();
    r.reportProgress(0.1);  // arms a window ending 5000 ms from now
    now_ += 1000;
    r.reportProgress(0.2);  // less than 5000 ms after the first: nothing
    EXPECT_TRUE(connector_->responses().empty());
    const auto device = testing::emptyResponse();
    r.reportResult(device);
    r.flush();
    ASSERT_EQ(connector_->responses().size(), 1u);
    EXPECT_EQ(connector_->responses()[0]->getData(), device);
    EXPECT_DOUBLE_EQ(*connector_->responses()[0]->getProgress(), 0.2);
    // The old window would have ended now; the first call after the response only arms anew.
    now_ += 4000;
    r.reportProgress(0.3);
    EXPECT_EQ(connector_->responses().size(), 1u);
    now_ += 5000;
    r.reportProgress(0.4);
    ASSERT_EQ(connector_->responses().size(), 2u);
    EXPECT_EQ(connector_->responses()[1]->getData(), nullptr);  // the result went with its flush
}

TEST_F(TaskReporterTest, QueryEndsWithOneResponseWithoutProgress) {
    auto r = reporter("q");
    const auto answer = testing::emptyResponse();
    r.reportResult(answer);
    r.succeeded();
    ASSERT_EQ(connector_->responses().size(), 1u);
    const auto response = connector_->responses()[0];
    EXPECT_EQ(stateOf(response), "SUCCEEDED");
    EXPECT_EQ(response->getData(), answer);
    EXPECT_FALSE(response->getProgress());
    EXPECT_EQ(listener_->finished, std::vector<std::string>{"q"});
}

TEST_F(TaskReporterTest, FailedCarriesTheFailureAsData) {
    auto r = reporter();
    r.failed(std::make_exception_ptr(platform::lang::IOException("device unreachable")));
    ASSERT_EQ(connector_->responses().size(), 1u);
    const auto response = connector_->responses()[0];
    EXPECT_EQ(stateOf(response), "FAILED");
    auto failure =
        std::dynamic_pointer_cast<const api::v1::stream::ThrowableValue>(response->getData());
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->getMessage(), "device unreachable");
    EXPECT_EQ(listener_->finished.size(), 1u);
}

TEST_F(TaskReporterTest, StoppedAndAbandoned) {
    auto stopped = reporter("s");
    stopped.reportProgress(0.5);
    stopped.stopped();
    ASSERT_EQ(connector_->responses().size(), 1u);
    EXPECT_EQ(stateOf(connector_->responses()[0]), "STOPPED");
    EXPECT_DOUBLE_EQ(*connector_->responses()[0]->getProgress(), 0.5);

    auto abandoned = reporter("a");
    abandoned.abandoned();
    EXPECT_EQ(connector_->responses().size(), 1u);  // nothing sent
    EXPECT_EQ(listener_->finished, (std::vector<std::string>{"s", "a"}));
}

TEST_F(TaskReporterTest, ListenerRunsBeforeASendFailureIsPassedOn) {
    connector_->onReport = [](const RecordingConnector::Response&) {
        throw platform::lang::IllegalStateException("The session is not open");
    };
    auto r = reporter();
    EXPECT_THROW(r.succeeded(), platform::lang::IllegalStateException);
    EXPECT_EQ(listener_->finished.size(), 1u);
}

}  // namespace
}  // namespace connector::client::task
