#include "platform/logging/Logger.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "platform/lang/Boxed.h"
#include "platform/lang/Exceptions.h"
#include "platform/logging/CaptureHandler.h"
#include "platform/logging/LogManager.h"

namespace platform::logging {
namespace {

TEST(LevelTest, StandardLevelsAndParsing) {
    EXPECT_EQ(Level::SEVERE.intValue(), 1000);
    EXPECT_EQ(Level::WARNING.intValue(), 900);
    EXPECT_EQ(Level::INFO.intValue(), 800);
    EXPECT_EQ(Level::CONFIG.intValue(), 700);
    EXPECT_EQ(Level::FINE.intValue(), 500);
    EXPECT_EQ(Level::FINER.intValue(), 400);
    EXPECT_EQ(Level::FINEST.intValue(), 300);
    EXPECT_EQ(Level::OFF.intValue(), 2147483647);
    EXPECT_EQ(Level::ALL.intValue(), -2147483647 - 1);

    struct Case {
        const char* text;
        const char* name;
        int value;
    };
    for (const Case& c : std::initializer_list<Case>{{"INFO", "INFO", 800},
                                                     {"OFF", "OFF", 2147483647},
                                                     {"ALL", "ALL", -2147483647 - 1},
                                                     {"FINEST", "FINEST", 300},
                                                     {"800", "INFO", 800},
                                                     {"1000", "SEVERE", 1000},
                                                     {"123", "123", 123},
                                                     {"-5", "-5", -5},
                                                     {"+77", "+77", 77}}) {
        Level level = Level::parse(c.text);
        EXPECT_EQ(level.getName(), c.name) << c.text;
        EXPECT_EQ(level.intValue(), c.value) << c.text;
    }
    for (const char* bad : {"info", "", "1e3", "2147483648", "INFO ", "-"}) {
        EXPECT_FALSE(Level::find(bad)) << bad;
    }
    try {
        Level::parse("info");
        FAIL();
    } catch (const lang::IllegalArgumentException& e) {
        EXPECT_STREQ(e.what(), "Bad level \"info\"");
    }
}

TEST(LoggerTest, LevelsAreInheritedAlongTheDots) {
    Logger& parent = Logger::getLogger("test.inherit");
    Logger& child = Logger::getLogger("test.inherit.a.b.Child");
    EXPECT_EQ(child.getParent(), &parent);
    parent.setLevel(Level::FINE);
    EXPECT_EQ(child.getLevel(), std::nullopt);
    EXPECT_EQ(child.getEffectiveLevel(), Level::FINE);
    EXPECT_TRUE(child.isLoggable(Level::FINE));
    EXPECT_FALSE(child.isLoggable(Level::FINER));

    // A logger made between them takes over the child.
    Logger& middle = Logger::getLogger("test.inherit.a");
    EXPECT_EQ(child.getParent(), &middle);
    EXPECT_EQ(middle.getParent(), &parent);
    middle.setLevel(Level::OFF);
    EXPECT_FALSE(child.isLoggable(Level::SEVERE));
    middle.setLevel(std::nullopt);
    EXPECT_TRUE(child.isLoggable(Level::FINE));
    child.setLevel(Level::WARNING);
    parent.setLevel(Level::ALL);
    EXPECT_FALSE(child.isLoggable(Level::INFO));
    child.setLevel(std::nullopt);
    EXPECT_TRUE(child.isLoggable(Level::FINEST));
    parent.setLevel(std::nullopt);

    EXPECT_EQ(&Logger::getLogger("test.inherit.a"), &middle);
    auto names = LogManager::getLoggerNames();
    for (const char* name : {"", "test.inherit", "test.inherit.a", "test.inherit.a.b.Child"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    EXPECT_EQ(std::find(names.begin(), names.end(), "test.inherit.a.b"), names.end());
}

TEST(LoggerTest, RecordsCarryMethodMessageParametersAndFailure) {
    LogCapture capture("test.records");
    Logger& logger = Logger::getLogger("test.records.Some");
    logger.info("plain {0} text");
    logger.log(Level::WARNING, "Count {0} of {1}", 1234, std::string("it's"));
    logger.log(Level::SEVERE, "Failed", std::make_exception_ptr(lang::IOException("disk")));
    auto entries = capture.entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].message, "plain {0} text");
    EXPECT_EQ(entries[0].record.sourceClassName, "test.records.Some");
    EXPECT_EQ(entries[0].record.sourceMethodName, "TestBody");
    EXPECT_EQ(entries[0].loggerName, "test.records.Some");
    EXPECT_EQ(entries[1].message, "Count 1,234 of it's");
    EXPECT_EQ(entries[1].level, Level::WARNING);
    EXPECT_EQ(entries[2].failure, "java.io.IOException: disk");
    EXPECT_LT(entries[0].record.sequenceNumber, entries[1].record.sequenceNumber);
}

TEST(LoggerTest, RecordsReachOwnAndAncestorHandlersThatAdmitThem) {
    LogCapture ancestor("test.chain");
    Logger& logger = Logger::getLogger("test.chain.Leaf");
    auto own = std::make_shared<CaptureHandler>(Level::WARNING);
    auto second = std::make_shared<CaptureHandler>();
    logger.addHandler(own);
    logger.addHandler(second);
    EXPECT_EQ(logger.getHandlers(), (std::vector<std::shared_ptr<Handler>>{own, second}));
    EXPECT_TRUE(Logger::getLogger("test.chain").getHandlers().size() == 1);

    logger.info("info");
    logger.warning("warning");
    logger.removeHandler(second);
    logger.severe("severe");
    EXPECT_EQ(own->lines(), (std::vector<std::string>{"WARNING: warning", "SEVERE: severe"}));
    EXPECT_EQ(second->lines(), (std::vector<std::string>{"INFO: info", "WARNING: warning"}));
    EXPECT_EQ(ancestor.lines(),
              (std::vector<std::string>{"INFO: info", "WARNING: warning", "SEVERE: severe"}));

    // A logger turned off drops the record before any handler sees it.
    logger.setLevel(Level::OFF);
    logger.severe("dropped");
    EXPECT_EQ(ancestor.entries().size(), 3u);
    logger.setLevel(std::nullopt);
    logger.removeHandler(own);
}

TEST(LoggerTest, SupplierIsCalledOnlyWhenLoggable) {
    LogCapture capture("test.supplier", Level::INFO);
    Logger& logger = Logger::getLogger("test.supplier");
    int calls = 0;
    logger.fine([&] {
        ++calls;
        return std::string("costly");
    });
    EXPECT_EQ(calls, 0);
    logger.info([&] {
        ++calls;
        return std::string("costly");
    });
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"INFO: costly"});
}

}  // namespace
}  // namespace platform::logging
