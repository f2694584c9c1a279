#include "connector/client/logging/LoggingConfigurator.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "platform/lang/Exceptions.h"
#include "platform/logging/CaptureHandler.h"
#include "platform/logging/FileHandler.h"
#include "platform/logging/LogManager.h"
#include "platform/logging/Logger.h"
#include "platform/logging/SimpleFormatter.h"
#include "platform/logging/XmlFormatter.h"
#include "support/logging/LogFiles.h"

namespace connector::client::logging {
namespace {

namespace fs = std::filesystem;
using configuration::LoggingConfiguration;
using Appender = LoggingConfiguration::AppenderConfiguration;
using LogFormat = LoggingConfiguration::LogFormat;
using platform::logging::Level;
using platform::logging::Logger;
using support::logging::readFile;
using support::logging::TempDirectory;

// Runs each case against a clean root logger with a fixed clock and zone, and takes away
// whatever the set-up added.
class LoggingConfiguratorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        platform::logging::LogManager::setClock([] {
            return std::chrono::system_clock::time_point(std::chrono::milliseconds(1797728707123));
        });
        previousLevel_ = root().getLevel();
        previousHandlers_ = root().getHandlers();
    }

    void TearDown() override {
        for (const auto& handler : root().getHandlers()) {
            if (std::find(previousHandlers_.begin(), previousHandlers_.end(), handler) !=
                previousHandlers_.end())
                continue;
            handler->close();
            root().removeHandler(handler);
        }
        root().setLevel(previousLevel_);
        platform::logging::LogManager::setClock({});
    }

    static Logger& root() { return Logger::getLogger(""); }

    std::vector<std::shared_ptr<platform::logging::FileHandler>> addedFileHandlers() const {
        std::vector<std::shared_ptr<platform::logging::FileHandler>> added;
        for (const auto& handler : root().getHandlers())
            if (auto file = std::dynamic_pointer_cast<platform::logging::FileHandler>(handler))
                added.push_back(file);
        return added;
    }

    TempDirectory dir_;
    std::optional<Level> previousLevel_;
    std::vector<std::shared_ptr<platform::logging::Handler>> previousHandlers_;
};

TEST_F(LoggingConfiguratorTest, AppendersBecomeFilesWithTheirOwnLevelAndLayout) {
    auto capture = std::make_shared<platform::logging::CaptureHandler>();
    root().addHandler(capture);
    LoggingConfigurator::configure(LoggingConfiguration(
        dir_.path(), {Appender("plain", "agent.log", Level::FINE, LogFormat::SIMPLE, 1000, 3),
                      Appender("xml", "agent-%g.xml", Level::WARNING, LogFormat::XML, 0, 2)}));
    EXPECT_EQ(root().getLevel(), Level::ALL);
    ASSERT_EQ(addedFileHandlers().size(), 2u);
    EXPECT_EQ(addedFileHandlers()[0]->getLevel(), Level::FINE);

    Logger& logger = Logger::getLogger("com.corvanta.test.Configured");
    logger.finer("too fine");
    logger.fine("fine & dandy");
    logger.log(Level::WARNING, "Count {0}", 1234);
    EXPECT_EQ(capture->lines(), (std::vector<std::string>{"FINER: too fine", "FINE: fine & dandy",
                                                          "WARNING: Count 1,234"}));
    for (const auto& handler : addedFileHandlers()) handler->close();

    EXPECT_EQ(readFile(dir_ / "agent.log.0"),
              "Dec 20, 2026 1:05:07 AM com.corvanta.test.Configured TestBody\n"
              "FINE: fine & dandy\n"
              "Dec 20, 2026 1:05:07 AM com.corvanta.test.Configured TestBody\n"
              "WARNING: Count 1,234\n");
    EXPECT_FALSE(fs::exists(dir_ / "agent.log.1"));
    std::string xml = readFile(dir_ / "agent-0.xml");
    EXPECT_EQ(xml.find(platform::logging::XmlFormatter().getHead()), 0u);
    EXPECT_NE(xml.find("  <date>2026-12-20T01:05:07</date>\n"), std::string::npos);
    EXPECT_NE(xml.find("  <message>Count 1,234</message>\n"), std::string::npos);
    EXPECT_EQ(xml.find("fine &amp; dandy"), std::string::npos);
    EXPECT_EQ(xml.substr(xml.size() - 7), "</log>\n");
    EXPECT_FALSE(fs::exists(dir_ / "agent-1.xml"));
}

TEST_F(LoggingConfiguratorTest, LevelsAdmitRecordsAtOrAboveThem) {
    const Level levels[] = {Level::ALL,  Level::FINEST,  Level::FINER,  Level::FINE, Level::CONFIG,
                            Level::INFO, Level::WARNING, Level::SEVERE, Level::OFF};
    std::vector<Appender> appenders;
    for (const Level& level : levels)
        appenders.emplace_back(std::string(level.getName()), std::string(level.getName()) + ".log",
                               level, LogFormat::SIMPLE, 0, 1);
    LoggingConfigurator::configure(LoggingConfiguration(dir_.path(), appenders));
    Logger::getLogger("com.corvanta.test.Levels").fine("engine debug");
    for (const auto& handler : addedFileHandlers()) handler->close();
    for (const Level& level : levels) {
        bool admitted = level.intValue() <= Level::FINE.intValue();
        EXPECT_EQ(!readFile(dir_ / (std::string(level.getName()) + ".log")).empty(), admitted)
            << level.getName();
    }
}

TEST_F(LoggingConfiguratorTest, NamesAndStartsLikeTheFileHandler) {
    // Two appenders of one file name: the second takes unique number 1.
    LoggingConfigurator::configure(LoggingConfiguration(
        dir_.path(), {Appender("a", "same.log", Level::ALL, LogFormat::SIMPLE, 1000, 3),
                      Appender("b", "same.log", Level::ALL, LogFormat::XML, 1000, 3)}));
    auto added = addedFileHandlers();
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(added[0]->files()[0], dir_.path() / "same.log.0");
    EXPECT_EQ(added[1]->files()[0], dir_.path() / "same.log.0.1");
    EXPECT_TRUE(fs::exists(dir_ / "same.log.0.1.lck"));

    // A relative directory is taken from the working directory.
    fs::path previous = fs::current_path();
    fs::create_directory(dir_.path() / "logs");
    fs::current_path(dir_.path());
    LoggingConfigurator::configure(LoggingConfiguration(
        "logs", {Appender("r", "rel.log", Level::INFO, LogFormat::SIMPLE, 0, 1)}));
    fs::current_path(previous);
    EXPECT_EQ(addedFileHandlers().back()->files()[0], dir_.path() / "logs" / "rel.log");
    EXPECT_TRUE(fs::exists(dir_.path() / "logs" / "rel.log"));
}

TEST_F(LoggingConfiguratorTest, EmptyListOnlyOpensTheRootLevel) {
    auto before = root().getHandlers();
    LoggingConfigurator::configure(LoggingConfiguration(dir_.path(), {}));
    EXPECT_EQ(root().getLevel(), Level::ALL);
    EXPECT_EQ(root().getHandlers(), before);
    EXPECT_TRUE(fs::is_empty(dir_.path()));
}

TEST_F(LoggingConfiguratorTest, AFailureEndsTheSetUpAndKeepsWhatWasAdded) {
    const LoggingConfiguration badCount(
        dir_.path(), {Appender("ok", "ok.log", Level::ALL, LogFormat::SIMPLE, 0, 1),
                      Appender("bad", "bad.log", Level::ALL, LogFormat::SIMPLE, 0, 0),
                      Appender("never", "never.log", Level::ALL, LogFormat::SIMPLE, 0, 1)});
    EXPECT_THROW(LoggingConfigurator::configure(badCount),
                 platform::lang::IllegalArgumentException);
    ASSERT_EQ(addedFileHandlers().size(), 1u);
    EXPECT_EQ(addedFileHandlers()[0]->files()[0], dir_.path() / "ok.log");
    EXPECT_FALSE(fs::exists(dir_ / "never.log"));

    const LoggingConfiguration missingDirectory(
        dir_.path() / "absent", {Appender("x", "x.log", Level::ALL, LogFormat::XML, 0, 1)});
    EXPECT_THROW(LoggingConfigurator::configure(missingDirectory), platform::lang::IOException);
    EXPECT_FALSE(fs::exists(dir_.path() / "absent"));
}

TEST_F(LoggingConfiguratorTest, FormatNamesMakeNewFormatters) {
    using FormatName = LoggingConfigurator::FormatName;
    EXPECT_EQ(FormatName::SIMPLE.name(), "SIMPLE");
    EXPECT_EQ(FormatName::XML.ordinal(), 1);
    auto first = FormatName::XML.getFormatter();
    EXPECT_NE(first, FormatName::XML.getFormatter());
    EXPECT_TRUE(std::dynamic_pointer_cast<platform::logging::XmlFormatter>(first));
    EXPECT_TRUE(std::dynamic_pointer_cast<platform::logging::SimpleFormatter>(
        FormatName::getFormatter(LogFormat::SIMPLE)));
    EXPECT_TRUE(std::dynamic_pointer_cast<platform::logging::XmlFormatter>(
        FormatName::getFormatter(LogFormat::XML)));

    platform::logging::LogCapture capture(
        "com.corvanta.connector.client.logging.LoggingConfigurator");
    auto fallback = FormatName::getFormatter(static_cast<LogFormat>(7));
    EXPECT_TRUE(std::dynamic_pointer_cast<platform::logging::SimpleFormatter>(fallback));
    EXPECT_EQ(capture.lines(),
              std::vector<std::string>{"WARNING: Specified unsupported formatter: 7."});
}

TEST(LoggingConfigurationTest, HoldsTheAppenders) {
    LoggingConfiguration configuration(
        "logs", {Appender("main", "agent%g.log", Level::parse("800"), LogFormat::XML, 100, 2)});
    EXPECT_EQ(configuration.getLogsDirectory(), fs::path("logs"));
    const Appender& appender = configuration.getAppenderConfigurations().at(0);
    EXPECT_EQ(appender.getName(), "main");
    EXPECT_EQ(appender.getFilename(), "agent%g.log");
    EXPECT_EQ(appender.getLevel(), Level::INFO);
    EXPECT_EQ(appender.getFormat(), LogFormat::XML);
    EXPECT_EQ(appender.getLimit(), 100);
    EXPECT_EQ(appender.getCount(), 2);
    EXPECT_EQ(LoggingConfiguration::logFormatName(LogFormat::SIMPLE), "SIMPLE");
    EXPECT_EQ(LoggingConfiguration::logFormatValueOf("XML"), LogFormat::XML);
    EXPECT_EQ(LoggingConfiguration::logFormatValueOf("xml"), std::nullopt);
}

}  // namespace
}  // namespace connector::client::logging
