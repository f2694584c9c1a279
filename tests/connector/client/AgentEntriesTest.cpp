// The console and command entries in this process, with directories that end the start-up at
// once (no logging configuration), so that nothing is started.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "connector/client/AgentDaemon.h"
#include "connector/client/AgentMain.h"
#include "connector/client/AgentWinService.h"
#include "platform/lang/Exceptions.h"
#include "platform/logging/CaptureHandler.h"
#include "platform/system/SystemProperties.h"
#include "support/logging/LogFiles.h"

namespace connector::client {
namespace {

using platform::logging::Level;
using platform::logging::LogCapture;
using support::logging::TempDirectory;

std::string configurationLine(const std::filesystem::path& directory) {
    return "Beginning bootstrap of Corvanta Connector Agent. Configuration: " + directory.string();
}

TEST(AgentMainTest, UsageUnlessThereIsExactlyOneArgument) {
    TempDirectory first, second;
    const auto working = std::filesystem::current_path();
    struct Case {
        std::vector<std::string> args;
        std::string output;
        std::filesystem::path directory;
    } cases[] = {
        {{first.path().string()}, "", first.path()},
        {{first.path().string(), second.path().string()},
         "Usage: corvanta-agent-console [rootPath]\n",
         first.path()},
        {{}, "Usage: corvanta-agent-console [rootPath]\nUsing \".\" as rootPath.\n", working / "."},
    };
    for (const auto& c : cases) {
        LogCapture capture(AgentService::LOGGER_NAME);
        testing::internal::CaptureStdout();
        EXPECT_THROW(AgentMain::main(c.args), platform::lang::RuntimeException);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
        EXPECT_TRUE(capture.contains(Level::INFO, configurationLine(c.directory))) << c.directory;
    }
}

TEST(AgentDaemonTest, StartTakesItsDirectoryOrTheProperty) {
    TempDirectory given, property;
    platform::system::SystemProperties::setProperty(AgentWinService::CONFIG_DIR_PROPERTY,
                                                    property.path().string());
    struct Case {
        std::vector<std::string> args;
        std::string output;
        std::filesystem::path directory;
    } cases[] = {
        {{"start", given.path().string(), "ignored"}, "", given.path()},
        {{"start"}, "Resolving rootPath from property: configDir\n", property.path()},
    };
    for (const auto& c : cases) {
        LogCapture capture(AgentService::LOGGER_NAME);
        testing::internal::CaptureStdout();
        EXPECT_THROW(AgentDaemon::main(c.args), platform::lang::RuntimeException);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
        EXPECT_TRUE(capture.contains(Level::INFO, configurationLine(c.directory)));
        ASSERT_TRUE(AgentDaemon::getService());
        EXPECT_EQ(AgentDaemon::getService()->getConfigPath(), c.directory.string());
    }
    platform::system::SystemProperties::clearProperty(AgentWinService::CONFIG_DIR_PROPERTY);

    LogCapture capture(AgentService::LOGGER_NAME);
    AgentDaemon::main({"stop"});
    EXPECT_EQ(capture.lines(),
              (std::vector<std::string>{"INFO: Stopping Corvanta Connector Agent.",
                                        "INFO: Corvanta Connector Agent stopped."}));
}

TEST(AgentDaemonTest, WrapperOperationsAndUnknownCommands) {
    TempDirectory directory;
    EXPECT_THROW(AgentDaemon::start({}), platform::lang::IndexOutOfBoundsException);
    EXPECT_THROW(AgentDaemon::start({directory.path().string(), "more"}),
                 platform::lang::RuntimeException);
    ASSERT_TRUE(AgentDaemon::getService());
    EXPECT_EQ(AgentDaemon::getService()->getConfigPath(), directory.path().string());

    const auto started = AgentDaemon::getService();
    LogCapture capture(AgentService::LOGGER_NAME);
    testing::internal::CaptureStdout();
    AgentDaemon::main({"restart"});
    AgentDaemon::main({"Start", "x"});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(AgentDaemon::getService(), started);
    EXPECT_TRUE(capture.entries().empty());
    AgentDaemon::stop({"anything"});
    EXPECT_TRUE(capture.contains(Level::INFO, "Corvanta Connector Agent stopped."));
}

TEST(AgentDaemonTest, UsageEndsTheProcessWithStatusOne) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(AgentDaemon::main({}), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(AgentDaemon::main({"stop", "extra"}), testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace connector::client
