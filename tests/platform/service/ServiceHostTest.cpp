#include "platform/service/ServiceHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/lang/Exceptions.h"
#include "support/eventlog/SyslogReceiver.h"

namespace platform::service {
namespace {

using namespace std::chrono_literals;

// What a scripted service did, shared with the test (the service may outlive the host's run()
// when its init() overran).
struct Script {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> calls;
    std::thread::id runThread;
    std::thread::id stopThread;
    bool released = false;     // lets a blocked run() return
    bool initGateOpen = true;  // lets init() return
    std::chrono::milliseconds initTimeout{1000};
    std::chrono::milliseconds initTakes{0};
    bool initThrows = false;
    bool runReturnsAtOnce = false;
    bool stopThrows = false;
    std::function<void()> onRun;

    void record(std::string call) {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
        changed.notify_all();
    }
    std::vector<std::string> snapshot() {
        std::lock_guard lock(mutex);
        return calls;
    }
    bool waitFor(const std::string& call, std::chrono::milliseconds timeout = 2000ms) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [&] {
            return std::find(calls.begin(), calls.end(), call) != calls.end();
        });
    }
};

class ScriptedService final : public Service {
  public:
    ScriptedService(ServiceContext context, std::shared_ptr<Script> script)
        : Service(std::move(context)), script_(std::move(script)) {
        setInitializationTimeout(script_->initTimeout);
        script_->record("construct");
    }
    bool init() override {
        script_->record("init");
        std::this_thread::sleep_for(script_->initTakes);
        {
            std::unique_lock lock(script_->mutex);
            script_->changed.wait(lock, [&] { return script_->initGateOpen; });
        }
        if (script_->initThrows) throw lang::RuntimeException("init failed");
        return false;
    }
    void run() override {
        {
            std::lock_guard lock(script_->mutex);
            script_->runThread = std::this_thread::get_id();
        }
        script_->record("run");
        if (script_->onRun) script_->onRun();
        if (script_->runReturnsAtOnce) return;
        std::unique_lock lock(script_->mutex);
        script_->changed.wait(lock, [&] { return script_->released; });
    }
    void stop() override {
        {
            std::lock_guard lock(script_->mutex);
            script_->stopThread = std::this_thread::get_id();
        }
        script_->record("stop");
        std::lock_guard lock(script_->mutex);
        script_->released = true;
        script_->changed.notify_all();
        if (script_->stopThrows) throw lang::RuntimeException("stop failed");
    }
    void shutdown() override { stop(); }

  private:
    std::shared_ptr<Script> script_;
};

class ServiceHostTest : public testing::Test {
  protected:
    ServiceHost::Factory factory() {
        return [script = script_](ServiceContext context) {
            return std::make_unique<ScriptedService>(std::move(context), script);
        };
    }
    ServiceContext context() {
        return {"test-service",
                std::make_shared<eventlog::EventLog>("test-service", receiver_.socketPath())};
    }
    std::shared_ptr<Script> script_ = std::make_shared<Script>();
    support::eventlog::SyslogReceiver receiver_;
};

TEST_F(ServiceHostTest, StopRequestStopsTheRunningServiceOnAThreadOfItsOwn) {
    ServiceHost host(context(), factory());
    int status = -1;
    std::thread hostThread([&] { status = host.run(); });
    ASSERT_TRUE(script_->waitFor("run"));
    host.requestStop();
    host.requestStop();
    hostThread.join();
    EXPECT_EQ(status, ServiceHost::EXIT_STOPPED);
    EXPECT_EQ(script_->snapshot(), (std::vector<std::string>{"construct", "init", "run", "stop"}));
    EXPECT_NE(script_->stopThread, script_->runThread);
    EXPECT_NE(script_->stopThread, std::thread::id());
    EXPECT_TRUE(receiver_.drain(50ms).empty());
}

TEST_F(ServiceHostTest, RunReturningWithoutAStopRequestIsAFailure) {
    script_->runReturnsAtOnce = true;
    ServiceHost host(context(), factory());
    EXPECT_EQ(host.run(), ServiceHost::EXIT_FAILED);
    host.requestStop();
    EXPECT_EQ(script_->snapshot(), (std::vector<std::string>{"construct", "init", "run"}));
}

TEST_F(ServiceHostTest, StopRequestedDuringInitIsDeliveredOnceRunHasBegun) {
    script_->initGateOpen = false;
    ServiceHost host(context(), factory());
    int status = -1;
    std::thread hostThread([&] { status = host.run(); });
    ASSERT_TRUE(script_->waitFor("init"));
    host.requestStop();
    {
        std::lock_guard lock(script_->mutex);
        script_->initGateOpen = true;
        script_->changed.notify_all();
    }
    hostThread.join();
    EXPECT_EQ(status, ServiceHost::EXIT_STOPPED);
    // The stop waits for init to end; once run has been started, the two run on their own
    // threads, so either may be recorded first.
    auto calls = script_->snapshot();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], "construct");
    EXPECT_EQ(calls[1], "init");
    std::sort(calls.begin() + 2, calls.end());
    EXPECT_EQ(calls[2], "run");
    EXPECT_EQ(calls[3], "stop");
}

TEST_F(ServiceHostTest, FailuresBeforeRunEndTheServiceWithAnErrorEntry) {
    struct Case {
        const char* name;
        std::function<void(Script&)> arrange;
        const char* entry;
    } cases[] = {
        {"init throws", [](Script& s) { s.initThrows = true; },
         "The service failed to initialise: java.lang.RuntimeException: init failed"},
        {"init overruns",
         [](Script& s) {
             s.initTimeout = 50ms;
             s.initTakes = 300ms;
         },
         "The service did not initialise within 50 ms"},
    };
    for (const auto& c : cases) {
        script_ = std::make_shared<Script>();
        c.arrange(*script_);
        ServiceHost host(context(), factory());
        EXPECT_EQ(host.run(), ServiceHost::EXIT_FAILED) << c.name;
        auto entry = receiver_.next();
        ASSERT_TRUE(entry) << c.name;
        EXPECT_EQ(entry->priority, 27);
        EXPECT_EQ(entry->identifier, "test-service");
        EXPECT_EQ(entry->text, c.entry);
        const auto calls = script_->snapshot();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "run"), 0) << c.name;
    }
    // The overrunning init() still ends on its own thread.
    std::this_thread::sleep_for(400ms);
}

TEST_F(ServiceHostTest, FactoryFailureAndStopFailureAreReported) {
    ServiceHost broken(context(), [](ServiceContext) -> std::unique_ptr<Service> {
        throw lang::IllegalStateException("no service");
    });
    EXPECT_EQ(broken.run(), ServiceHost::EXIT_FAILED);
    auto entry = receiver_.next();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->text,
              "The service could not be created: java.lang.IllegalStateException: no service");

    script_->stopThrows = true;
    ServiceHost host(context(), factory());
    int status = -1;
    std::thread hostThread([&] { status = host.run(); });
    ASSERT_TRUE(script_->waitFor("run"));
    host.requestStop();
    hostThread.join();
    EXPECT_EQ(status, ServiceHost::EXIT_STOPPED);
    entry = receiver_.next();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->text, "The service failed to stop: java.lang.RuntimeException: stop failed");
}

TEST_F(ServiceHostTest, DefaultInitialisationTimeout) {
    EXPECT_EQ(Service::DEFAULT_INITIALIZATION_TIMEOUT, 30000ms);
}

// main() in a process of its own: a termination signal becomes stop(), and the status reaches
// the process's exit.
class ServiceHostMainTest : public testing::Test {
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    static ServiceHost::Factory factory(std::shared_ptr<Script> script) {
        return [script](ServiceContext context) {
            return std::make_unique<ScriptedService>(std::move(context), script);
        };
    }
};

TEST_F(ServiceHostMainTest, TerminationSignalStopsTheServiceAndEndsWithZero) {
    for (int signal : {SIGTERM, SIGINT}) {
        EXPECT_EXIT(
            {
                auto script = std::make_shared<Script>();
                script->onRun = [signal] { ::kill(::getpid(), signal); };
                ServiceHost::main("test-service", factory(script));
            },
            testing::ExitedWithCode(0), "");
    }
}

TEST_F(ServiceHostMainTest, ServiceThatEndsByItselfEndsWithOne) {
    EXPECT_EXIT(
        {
            auto script = std::make_shared<Script>();
            script->runReturnsAtOnce = true;
            ServiceHost::main("test-service", factory(script));
        },
        testing::ExitedWithCode(1), "the service ended without a stop request");
}

}  // namespace
}  // namespace platform::service
