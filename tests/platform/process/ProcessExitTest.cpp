#include "platform/process/ProcessExit.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <thread>

#include "platform/logging/Handler.h"
#include "platform/logging/Logger.h"

namespace platform::process {
namespace {

// Every case ends its own (forked) process; the parent checks the status and what it wrote.
class ProcessExitTest : public ::testing::Test {
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ProcessExitTest, RunsHooksOnceInOrderAndExitsWithTheStatus) {
    EXPECT_EXIT(
        {
            ProcessExit::addShutdownHook([] { std::fputs("first\n", stderr); });
            const auto removed =
                ProcessExit::addShutdownHook([] { std::fputs("removed\n", stderr); });
            ProcessExit::addShutdownHook([] { throw std::runtime_error("hook failed"); });
            ProcessExit::addShutdownHook([] { std::fputs("last\n", stderr); });
            ProcessExit::removeShutdownHook(removed);
            ProcessExit::exit(0);
        },
        ::testing::ExitedWithCode(0), "^first\nException in shutdown hook: hook failed\nlast\n$");
}

TEST_F(ProcessExitTest, AnyThreadMayEndTheProcessWhileOthersStillRun) {
    EXPECT_EXIT(
        {
            std::thread busy([] {
                for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            });
            busy.detach();
            std::thread exiting([] { ProcessExit::exit(3); });
            exiting.join();
        },
        ::testing::ExitedWithCode(3), "");
}

TEST_F(ProcessExitTest, SecondCallerWaitsForTheFirst) {
    EXPECT_EXIT(
        {
            ProcessExit::addShutdownHook([] {
                std::thread second([] { ProcessExit::exit(7); });
                second.detach();
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                std::fputs("hook done\n", stderr);
            });
            ProcessExit::exit(0);
        },
        ::testing::ExitedWithCode(0), "^hook done\n$");
}

TEST_F(ProcessExitTest, HookCallingExitEndsAtOnceWithItsStatus) {
    EXPECT_EXIT(
        {
            ProcessExit::addShutdownHook([] { ProcessExit::exit(5); });
            ProcessExit::addShutdownHook([] { std::fputs("not reached\n", stderr); });
            ProcessExit::exit(0);
        },
        ::testing::ExitedWithCode(5), "^$");
}

// A handler that writes a line to stderr when it is closed, to show that the log handlers are
// closed on the way out.
class ClosingHandler : public logging::Handler {
  public:
    ClosingHandler() : Handler(logging::Level::ALL, nullptr) {}
    void publish(const logging::LogRecord&) override {}
    void flush() override {}
    void close() override { std::fputs("handler closed\n", stderr); }
};

TEST_F(ProcessExitTest, ClosesTheLogHandlersAfterTheHooks) {
    EXPECT_EXIT(
        {
            logging::Logger::getLogger("").addHandler(std::make_shared<ClosingHandler>());
            ProcessExit::addShutdownHook([] { std::fputs("hook\n", stderr); });
            ProcessExit::exit(0);
        },
        ::testing::ExitedWithCode(0), "^hook\nhandler closed\n$");
}

}  // namespace
}  // namespace platform::process
