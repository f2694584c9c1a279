#include "connector/client/task/TasksExecutorModule.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "connector/api/v1/TaskTypeReferences.h"
#include "connector/api/v1/stream/ThrowableValue.h"
#include "connector/client/task/TaskFakes.h"
#include "connector/client/task/UnableToStartTaskException.h"
#include "platform/concurrent/CountDownLatch.h"
#include "platform/lang/Cancellation.h"
#include "platform/lang/Exceptions.h"

namespace connector::client::task {
namespace {

using namespace std::chrono_literals;
using api::v1::TaskData;
using api::v1::TaskTypeReference;
using api::v1::TaskTypeReferences;
using platform::concurrent::CountDownLatch;
using testing::FakeTavrelClient;
using testing::RecordingConnector;
using testing::stateOf;

std::shared_ptr<const TaskData> task(const std::string& id, TaskTypeReference::Ptr type,
                                     platform::lang::Ref data) {
    return std::make_shared<const TaskData>(id, std::move(type), std::move(data));
}
std::shared_ptr<const TaskData> query(const std::string& id) {
    return task(id, TaskTypeReferences::QUERY(), testing::emptyRequest());
}
std::shared_ptr<const TaskData> discovery(const std::string& id, std::int64_t count = 10) {
    return task(id, TaskTypeReferences::DISCOVER(), testing::discoveryRequest(count));
}

bool eventually(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

class TasksExecutorModuleTest : public ::testing::Test {
  protected:
    TasksExecutorModule::Timing timing() {
        TasksExecutorModule::Timing t;
        t.shutdownTimeout = 200ms;
        t.clock = [this] { return now_.load(); };
        return t;
    }

    std::atomic<std::int64_t> now_{0};
    std::shared_ptr<FakeTavrelClient> client_ = std::make_shared<FakeTavrelClient>();
    std::shared_ptr<RecordingConnector> connector_ = std::make_shared<RecordingConnector>();
    // Last, so that it goes first: its pool waits for running jobs that use the fakes.
    std::unique_ptr<TasksExecutorModule> module_ =
        std::make_unique<TasksExecutorModule>(client_, timing());
};

TEST_F(TasksExecutorModuleTest, QueryReportsItsAnswerOnceAndLeavesTheRegistry) {
    const auto answer = testing::emptyResponse();
    client_->onQuery = [&](const testing::ClientRequest&) { return answer; };
    module_->startTask(query("q1"), connector_);
    ASSERT_TRUE(connector_->awaitResponses(1));
    const auto response = connector_->responses()[0];
    EXPECT_EQ(*response->getId(), "q1");
    EXPECT_EQ(stateOf(response), "SUCCEEDED");
    EXPECT_EQ(response->getData(), answer);
    EXPECT_FALSE(response->getProgress());
    EXPECT_TRUE(eventually([&] { return module_->runningTaskCount() == 0; }));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(connector_->responses().size(), 1u);
}

TEST_F(TasksExecutorModuleTest, FailingQueryReportsTheFailure) {
    client_->onQuery = [](const testing::ClientRequest&) -> testing::ClientResponse::Ptr {
        throw platform::lang::IllegalStateException("no connector");
    };
    module_->startTask(query("q2"), connector_);
    ASSERT_TRUE(connector_->awaitResponses(1));
    const auto response = connector_->responses()[0];
    EXPECT_EQ(stateOf(response), "FAILED");
    auto failure =
        std::dynamic_pointer_cast<const api::v1::stream::ThrowableValue>(response->getData());
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->getMessage(), "no connector");
}

TEST_F(TasksExecutorModuleTest, QueryWhoseSuccessCannotBeSentReportsThatFailure) {
    std::atomic<int> reports{0};
    connector_->onReport = [&](const RecordingConnector::Response&) {
        if (reports++ == 0) throw platform::lang::IllegalStateException("The session is not open");
    };
    module_->startTask(query("q3"), connector_);
    ASSERT_TRUE(connector_->awaitResponses(1));
    EXPECT_EQ(stateOf(connector_->responses()[0]), "FAILED");
    EXPECT_TRUE(eventually([&] { return module_->runningTaskCount() == 0; }));
}

TEST_F(TasksExecutorModuleTest, TasksThatCannotStartAreRefusedAndSendNothing) {
    struct Case {
        std::shared_ptr<const TaskData> data;
        std::string message;
    };
    const Case cases[] = {
        {task("t", TaskTypeReference::get("FOO"), testing::emptyRequest()),
         "Not supported task type: TaskTypeReference{name='FOO'}"},
        {task("t", nullptr, testing::emptyRequest()), "Not supported task type: null"},
        {task("t", TaskTypeReferences::QUERY(), testing::discoveryRequest()),
         "Wrong class of task description class "
         "com.corvanta.tavrel.api.client.discovery.ClientDiscoveryRequest"},
        {task("t", TaskTypeReferences::QUERY(), nullptr), "No task description"},
        {task("t", TaskTypeReferences::DISCOVER(), nullptr), "No task description"},
        {task("t", TaskTypeReferences::DISCOVER(), testing::emptyRequest()),
         "java.lang.ClassCastException: class com.corvanta.tavrel.api.client.ClientRequest "
         "cannot be cast to class com.corvanta.tavrel.api.client.discovery.ClientDiscoveryRequest"},
        {std::make_shared<const TaskData>(std::nullopt, TaskTypeReferences::QUERY(),
                                          testing::emptyRequest()),
         "Task without id"},
    };
    for (const auto& c : cases) {
        try {
            module_->startTask(c.data, connector_);
            ADD_FAILURE() << "started: " << c.message;
        } catch (const UnableToStartTaskException& refused) {
            EXPECT_EQ(refused.what(), c.message);
        }
    }
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(connector_->responses().empty());
    EXPECT_EQ(module_->runningTaskCount(), 0u);
    EXPECT_EQ(client_->queries(), 0u);
}

TEST_F(TasksExecutorModuleTest, CancelledQueryIsInterruptedButReportsItsOwnEnd) {
    CountDownLatch started(1);
    std::atomic<bool> sawCancel{false};
    client_->onQuery = [&](const testing::ClientRequest&) {
        started.countDown();
        sawCancel = !platform::lang::sleepFor(30s);
        return testing::emptyResponse();
    };
    module_->startTask(query("slow"), connector_);
    ASSERT_TRUE(started.await(10s));
    EXPECT_TRUE(module_->isRunning("slow"));
    module_->cancelTask("slow");
    ASSERT_TRUE(connector_->awaitResponses(1));
    EXPECT_TRUE(sawCancel);
    EXPECT_EQ(stateOf(connector_->responses()[0]), "SUCCEEDED");
    EXPECT_TRUE(eventually([&] { return module_->runningTaskCount() == 0; }));
    module_->cancelTask("slow");  // no longer running: nothing
    module_->cancelTask("unknown");
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(connector_->responses().size(), 1u);
}

// A query cancelled at once either ran (one final response) or never did (none); either way no
// entry stays behind. Equally, a query that ends before it is entered is never entered.
TEST_F(TasksExecutorModuleTest, QueriesEndingOrCancelledEarlyLeaveNoEntry) {
    constexpr int rounds = 300;
    for (int i = 0; i < rounds; ++i) {
        const std::string id = "q" + std::to_string(i);
        module_->startTask(query(id), connector_);
        if (i % 2 == 0) module_->cancelTask(id);
    }
    ASSERT_TRUE(eventually([&] { return module_->runningTaskCount() == 0; }));
    const std::size_t ran = client_->queries();
    EXPECT_TRUE(eventually([&] { return connector_->responses().size() == ran; }));
    EXPECT_GE(ran, rounds / 2u);
    for (const auto& response : connector_->responses()) EXPECT_EQ(stateOf(response), "SUCCEEDED");
}

TEST_F(TasksExecutorModuleTest, DiscoveryReportsDevicesProgressAndItsEnd) {
    module_->startTask(discovery("d1"), connector_);
    const auto scan = client_->awaitScan(0);
    // The scan runs on the module's own pool.
    EXPECT_EQ(scan.executor, module_->getExecutor());
    EXPECT_EQ(scan.request->getCount(), 10);
    ASSERT_TRUE(eventually([&] { return module_->isRunning("d1"); }));

    scan.listener->onProgress(0.1);  // arms the window
    const auto device = testing::emptyResponse();
    scan.listener->onResult(device);  // sent at once
    ASSERT_EQ(connector_->responses().size(), 1u);
    EXPECT_EQ(stateOf(connector_->responses()[0]), "RUNNING");
    EXPECT_EQ(connector_->responses()[0]->getData(), device);
    EXPECT_DOUBLE_EQ(*connector_->responses()[0]->getProgress(), 0.1);
    scan.listener->onProgress(0.5);  // arms anew
    now_ += 5000;
    scan.listener->onProgress(0.6);  // the window's end: sent
    ASSERT_EQ(connector_->responses().size(), 2u);
    EXPECT_EQ(connector_->responses()[1]->getData(), nullptr);
    scan.listener->onFinish();
    ASSERT_EQ(connector_->responses().size(), 3u);
    EXPECT_EQ(stateOf(connector_->responses()[2]), "SUCCEEDED");
    EXPECT_DOUBLE_EQ(*connector_->responses()[2]->getProgress(), 0.6);
    EXPECT_FALSE(module_->isRunning("d1"));
    // A cancel after the end sends nothing; nor does anything the scan still reports.
    module_->cancelTask("d1");
    scan.listener->onResult(device);
    EXPECT_EQ(connector_->responses().size(), 3u);
}

TEST_F(TasksExecutorModuleTest, CancelledDiscoverySendsOneStoppedWhileTheScanGoesOn) {
    module_->startTask(discovery("d2"), connector_);
    const auto scan = client_->awaitScan(0);
    ASSERT_TRUE(eventually([&] { return module_->isRunning("d2"); }));
    scan.listener->onProgress(0.3);
    module_->cancelTask("d2");
    ASSERT_EQ(connector_->responses().size(), 1u);
    EXPECT_EQ(stateOf(connector_->responses()[0]), "STOPPED");
    EXPECT_DOUBLE_EQ(*connector_->responses()[0]->getProgress(), 0.3);
    EXPECT_FALSE(module_->isRunning("d2"));
    scan.listener->onResult(testing::emptyResponse());
    scan.listener->onFinish();
    module_->cancelTask("d2");
    EXPECT_EQ(connector_->responses().size(), 1u);
}

TEST_F(TasksExecutorModuleTest, CancelAllStopsTheTasksRunningAtThatMoment) {
    for (const char* id : {"a", "b", "c"}) module_->startTask(discovery(id), connector_);
    for (std::size_t i = 0; i < 3; ++i) client_->awaitScan(i);
    ASSERT_TRUE(eventually([&] { return module_->runningTaskCount() == 3; }));
    // A task started while cancel-all runs (from inside the first STOPPED report) is not stopped.
    std::atomic<bool> startedLate{false};
    connector_->onReport = [&](const RecordingConnector::Response&) {
        if (!startedLate.exchange(true)) module_->startTask(discovery("late"), connector_);
    };
    module_->cancelAllTasks();
    ASSERT_EQ(connector_->responses().size(), 3u);
    for (const auto& response : connector_->responses()) EXPECT_EQ(stateOf(response), "STOPPED");
    client_->awaitScan(3);
    ASSERT_TRUE(eventually([&] { return module_->isRunning("late"); }));
    EXPECT_EQ(module_->runningTaskCount(), 1u);
    connector_->onReport = nullptr;
    module_->cancelAllTasks();
    EXPECT_EQ(module_->runningTaskCount(), 0u);
}

TEST_F(TasksExecutorModuleTest, SecondTaskWithTheSameIdReplacesTheEntry) {
    module_->startTask(discovery("same"), connector_);
    const auto first = client_->awaitScan(0);
    ASSERT_TRUE(eventually([&] { return module_->isRunning("same"); }));
    module_->startTask(discovery("same"), connector_);
    const auto second = client_->awaitScan(1);
    ASSERT_TRUE(eventually([&] { return module_->runningTaskCount() == 1; }));
    // The older task can no longer be stopped by id: the cancel reaches the newer one.
    module_->cancelTask("same");
    ASSERT_EQ(connector_->responses().size(), 1u);
    EXPECT_EQ(stateOf(connector_->responses()[0]), "STOPPED");
    first.listener->onFinish();
    ASSERT_EQ(connector_->responses().size(), 2u);
    EXPECT_EQ(stateOf(connector_->responses()[1]), "SUCCEEDED");
    second.listener->onFinish();  // already stopped
    EXPECT_EQ(connector_->responses().size(), 2u);
}

TEST_F(TasksExecutorModuleTest, FirstOfTwoTasksWithOneIdToEndRemovesTheId) {
    module_->startTask(discovery("dup"), connector_);
    const auto first = client_->awaitScan(0);
    ASSERT_TRUE(eventually([&] { return module_->isRunning("dup"); }));
    module_->startTask(discovery("dup"), connector_);
    client_->awaitScan(1);
    first.listener->onFinish();
    EXPECT_FALSE(module_->isRunning("dup"));
}

TEST_F(TasksExecutorModuleTest, StopWaitsBoundedAndLetsARunningQueryFinish) {
    CountDownLatch started(1);
    CountDownLatch release(1);
    client_->onQuery = [&](const testing::ClientRequest&) {
        started.countDown();
        release.await(30s);
        return testing::emptyResponse();
    };
    module_->startTask(query("long"), connector_);
    ASSERT_TRUE(started.await(10s));
    const auto before = std::chrono::steady_clock::now();
    module_->stop();
    const auto waited = std::chrono::steady_clock::now() - before;
    EXPECT_GE(waited, 150ms);
    EXPECT_LT(waited, 5s);
    EXPECT_TRUE(connector_->responses().empty());
    // After stop the pool takes nothing: a discovery is refused, a query's refusal passes on.
    try {
        module_->startTask(discovery("late"), connector_);
        ADD_FAILURE() << "started";
    } catch (const UnableToStartTaskException& refused) {
        EXPECT_EQ(
            std::string(refused.what()).rfind("java.util.concurrent.RejectedExecutionException", 0),
            0u);
    }
    EXPECT_THROW(module_->startTask(query("late"), connector_),
                 platform::lang::RejectedExecutionException);
    release.countDown();
    ASSERT_TRUE(connector_->awaitResponses(1));
    EXPECT_EQ(stateOf(connector_->responses()[0]), "SUCCEEDED");
    EXPECT_TRUE(eventually([&] { return module_->runningTaskCount() == 0; }));
}

TEST_F(TasksExecutorModuleTest, StopWhoseWaitIsCancelledRaisesARuntimeFailure) {
    CountDownLatch release(1);
    client_->onQuery = [&](const testing::ClientRequest&) {
        release.await(30s);
        return testing::emptyResponse();
    };
    TasksExecutorModule::Timing t = timing();
    t.shutdownTimeout = 30s;
    module_ = std::make_unique<TasksExecutorModule>(client_, t);
    module_->startTask(query("long"), connector_);
    ASSERT_TRUE(client_->awaitQueries(1));
    std::stop_source stop;
    std::string failure;
    std::thread stopper([&] {
        platform::lang::CancellationScope scope(stop.get_token());
        try {
            module_->stop();
        } catch (const platform::lang::RuntimeException& e) {
            failure = e.toString();
        }
    });
    std::this_thread::sleep_for(20ms);
    stop.request_stop();
    stopper.join();
    EXPECT_EQ(failure, "java.lang.RuntimeException: java.lang.InterruptedException");
    release.countDown();
    // The query must be done with the latch before the latch goes.
    ASSERT_TRUE(connector_->awaitResponses(1));
}

// Probe threads report concurrently while the task is cancelled: the monitor lets exactly one
// final response through and nothing after it.
TEST_F(TasksExecutorModuleTest, ConcurrentProbesAndCancelYieldOneFinalResponse) {
    for (int round = 0; round < 20; ++round) {
        connector_ = std::make_shared<RecordingConnector>();
        const std::string id = "scan" + std::to_string(round);
        module_->startTask(discovery(id), connector_);
        const auto scan = client_->awaitScan(static_cast<std::size_t>(round));
        ASSERT_TRUE(eventually([&] { return module_->isRunning(id); }));
        std::vector<std::thread> probes;
        for (int p = 0; p < 8; ++p) {
            probes.emplace_back([&, p] {
                for (int i = 0; i < 50; ++i) {
                    now_ += 100;
                    scan.listener->onProgress((p * 50 + i) / 400.0);
                    if (i % 10 == 0) scan.listener->onResult(testing::emptyResponse());
                }
                if (p == 7) scan.listener->onFinish();
            });
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200 * round));
        module_->cancelTask(id);
        for (auto& probe : probes) probe.join();
        const auto responses = connector_->responses();
        ASSERT_FALSE(responses.empty());
        int finals = 0;
        for (const auto& response : responses) {
            if (stateOf(response) != "RUNNING") ++finals;
        }
        EXPECT_EQ(finals, 1);
        EXPECT_NE(stateOf(responses.back()), "RUNNING");
        EXPECT_FALSE(module_->isRunning(id));
    }
}

}  // namespace
}  // namespace connector::client::task
