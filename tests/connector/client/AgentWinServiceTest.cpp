// The service entry in this process: its event-log handler, init() with and without the
// configuration property, a failed start, stops without a bootstrap and during a long
// enrolment download. This binary runs in a private network namespace, where the enrolment
// server may take the port its key names.
#include "connector/client/AgentWinService.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/lang/Exceptions.h"
#include "platform/logging/CaptureHandler.h"
#include "platform/logging/Logger.h"
#include "platform/system/SystemProperties.h"
#include "support/eventlog/SyslogReceiver.h"
#include "support/http/TestHttpServer.h"
#include "support/keyutil/KeyMaker.h"
#include "support/logging/LogFiles.h"

namespace connector::client {
namespace {

using namespace std::chrono_literals;
using platform::logging::Level;
using platform::logging::LogCapture;
using platform::logging::Logger;
using support::eventlog::SyslogReceiver;
using support::logging::TempDirectory;

void writeFile(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}

class AgentWinServiceTest : public testing::Test {
  protected:
    void SetUp() override {
        platform::system::SystemProperties::clearProperty(AgentWinService::CONFIG_DIR_PROPERTY);
    }
    void TearDown() override {
        platform::system::SystemProperties::clearProperty(AgentWinService::CONFIG_DIR_PROPERTY);
    }
    platform::service::ServiceContext context() {
        return {"corvanta-agent", std::make_shared<platform::eventlog::EventLog>(
                                      "corvanta-agent", eventLog_.socketPath())};
    }
    // The error entries that arrive until nothing more comes.
    std::vector<std::string> errorEntries() {
        std::vector<std::string> texts;
        for (const auto& entry : eventLog_.drain(100ms))
            if (entry.priority == 27) texts.push_back(entry.text);
        return texts;
    }
    SyslogReceiver eventLog_;
};

TEST_F(AgentWinServiceTest, ConstructionRoutesWarningsAndErrorsOfTheWholeAgentToTheEventLog) {
    Logger& root = Logger::getLogger("");
    const std::size_t before = root.getHandlers().size();
    {
        AgentWinService service(context());
        EXPECT_EQ(service.getInitializationTimeout(), 60000ms);
        EXPECT_EQ(service.getServiceName(), "corvanta-agent");
        ASSERT_EQ(root.getHandlers().size(), before + 1);
        EXPECT_EQ(root.getHandlers().back(), service.getLogHandler());
        EXPECT_EQ(service.getLogHandler()->getLevel(), Level::WARNING);

        Logger& some = Logger::getLogger("com.corvanta.some.Component");
        LogCapture capture("com.corvanta.some.Component");
        struct Case {
            Level level;
            const char* message;
            int priority;  // -1: no entry
        } cases[] = {
            {Level::INFO, "only informative", -1},
            {Level::WARNING, "careful: 100% {0} %s", 28},
            {Level::parse("950"), "between the two", 28},
            {Level::SEVERE, "broken", 27},
            {Level::OFF, "off the scale", 27},
        };
        for (const auto& c : cases) {
            some.log(c.level, c.message);
            auto entry = eventLog_.next(c.priority < 0 ? 100ms : 2000ms);
            if (c.priority < 0) {
                EXPECT_FALSE(entry) << c.message;
                continue;
            }
            ASSERT_TRUE(entry) << c.message;
            EXPECT_EQ(entry->priority, c.priority) << c.message;
            EXPECT_EQ(entry->identifier, "corvanta-agent");
            // The plain text layout: a line with date, time and source, then level and message.
            const std::string& text = entry->text;
            const std::size_t lineEnd = text.find('\n');
            ASSERT_NE(lineEnd, std::string::npos) << text;
            const std::string first = text.substr(0, lineEnd);
            EXPECT_TRUE(first.find(" AM com.corvanta.some.Component") != std::string::npos ||
                        first.find(" PM com.corvanta.some.Component") != std::string::npos)
                << first;
            EXPECT_EQ(first.substr(3, 1) + first.substr(6, 3), " , 2") << first;
            EXPECT_EQ(text.substr(lineEnd + 1),
                      std::string(c.level.getName()) + ": " + c.message + "\n");
        }
        some.log(Level::SEVERE, "with a cause",
                 std::make_exception_ptr(platform::lang::IOException("disk gone")));
        auto entry = eventLog_.next();
        ASSERT_TRUE(entry);
        EXPECT_NE(entry->text.find("SEVERE: with a cause\njava.io.IOException: disk gone\n"),
                  std::string::npos)
            << entry->text;
    }
    EXPECT_EQ(root.getHandlers().size(), before);
}

TEST_F(AgentWinServiceTest, WithoutThePropertyTheWorkingFolderIsTheConfigurationDirectory) {
    TempDirectory folder;
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    {
        LogCapture capture("com.corvanta.connector.client.AgentService");
        AgentWinService service(context());
        EXPECT_FALSE(service.init());
        service.run();
        EXPECT_TRUE(capture.contains(
            Level::INFO, "Beginning bootstrap of Corvanta Connector Agent. Configuration: " +
                             (folder.path() / ".").string()));
    }
    std::filesystem::current_path(previous);
}

TEST_F(AgentWinServiceTest, FailedStartIsLoggedTwiceAndRunReturns) {
    TempDirectory directory;
    platform::system::SystemProperties::setProperty(AgentWinService::CONFIG_DIR_PROPERTY,
                                                    directory.path().string());
    LogCapture capture(AgentWinService::LOGGER_NAME);
    AgentWinService service(context());
    EXPECT_FALSE(service.init());
    service.run();
    const auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].level, Level::SEVERE);
    EXPECT_EQ(entries[0].message, "Exception during service start");
    EXPECT_EQ(entries[0].failure,
              "java.lang.RuntimeException: Exception occurred during bootstrap");
    // The configuration reader's own SEVERE line comes first.
    const auto errors = errorEntries();
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_NE(errors[0].find("SEVERE: Failed to read configuration file "), std::string::npos);
    EXPECT_NE(errors[1].find("SEVERE: Exception occurred during bootstrap\n"), std::string::npos);
    EXPECT_NE(errors[2].find("SEVERE: Exception during service start\n"), std::string::npos);
}

TEST_F(AgentWinServiceTest, StopWithoutABootstrapStillReleasesRun) {
    LogCapture capture(AgentWinService::LOGGER_NAME);
    AgentWinService service(context());
    service.stop();
    service.run();
    EXPECT_EQ(capture.lines(),
              (std::vector<std::string>{"SEVERE: Exception during service stop",
                                        "SEVERE: Exception during service start"}));
}

TEST_F(AgentWinServiceTest, StopDuringALongEnrolmentStopsWhatExistsAndRunEndsAfterTheBootstrap) {
    TempDirectory directory;
    writeFile(directory.path() / "log.properties", "logging.directory=.\n");
    const std::string key = support::keyutil::KeyMaker::make(77, "127.0.0.1", 8080);
    writeFile(directory.path() / "license", key);
    support::http::TestHttpServer::Options options;
    options.port = 8080;
    support::http::TestHttpServer enrolment(
        [](const support::http::RecordedRequest&) {
            return support::http::Reply::of(503, "busy").delayed(1500ms);
        },
        options);
    platform::system::SystemProperties::setProperty(AgentWinService::CONFIG_DIR_PROPERTY,
                                                    directory.path().string());

    LogCapture capture("com.corvanta.connector.client");
    AgentWinService service(context());
    service.init();
    std::thread runner([&] { service.run(); });
    ASSERT_TRUE(enrolment.awaitRequests(1, 5s));
    service.stop();
    EXPECT_TRUE(capture.contains(Level::INFO, "Corvanta Connector Agent stopped."));
    EXPECT_FALSE(capture.contains(Level::SEVERE, "Exception occurred during bootstrap"));
    runner.join();

    std::vector<std::string> lines;
    for (const auto& entry : capture.entries()) {
        const bool entries = entry.loggerName == AgentService::LOGGER_NAME ||
                             entry.loggerName == AgentWinService::LOGGER_NAME;
        if (entries &&
            (entry.level == Level::SEVERE || entry.message.find("topp") != std::string::npos))
            lines.push_back(std::string(entry.level.getName()) + ": " + entry.message);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"INFO: Stopping Corvanta Connector Agent.",
                                               "INFO: Corvanta Connector Agent stopped.",
                                               "SEVERE: Exception occurred during bootstrap",
                                               "SEVERE: Exception during service start"}));
}

}  // namespace
}  // namespace connector::client
