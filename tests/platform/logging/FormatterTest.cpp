#include <gtest/gtest.h>

#include <chrono>

#include "platform/lang/Exceptions.h"
#include "platform/logging/SimpleFormatter.h"
#include "platform/logging/XmlFormatter.h"

namespace platform::logging {
namespace {

using namespace std::chrono;

// 2026-12-20T01:05:07.123Z
constexpr std::int64_t MILLIS = 1797728707123;

LogRecord record(Level level, std::string message) {
    LogRecord r;
    r.level = level;
    r.sequenceNumber = 7;
    r.threadId = 12;
    r.instant = system_clock::time_point(milliseconds(MILLIS));
    r.loggerName = "com.corvanta.connector.client.AgentService";
    r.sourceClassName = "com.corvanta.connector.client.AgentService";
    r.sourceMethodName = "run";
    r.message = std::move(message);
    return r;
}

std::exception_ptr failureWithCause() {
    return std::make_exception_ptr(lang::RuntimeException(
        "boom", std::make_exception_ptr(lang::IOException("disk <full> & gone"))));
}

TEST(SimpleFormatterTest, WritesDateSourceLevelAndMessage) {
    SimpleFormatter utc(TimeZone::fixedOffset(minutes(0)));
    EXPECT_EQ(utc.format(record(Level::INFO, "Corvanta Connector Agent started.")),
              "Dec 20, 2026 1:05:07 AM com.corvanta.connector.client.AgentService run\n"
              "INFO: Corvanta Connector Agent started.\n");
    EXPECT_EQ(utc.getHead(), "");
    EXPECT_EQ(utc.getTail(), "");

    struct Case {
        int offsetMinutes;
        const char* date;
    };
    for (const Case& c :
         {Case{-120, "Dec 19, 2026 11:05:07 PM"}, Case{660, "Dec 20, 2026 12:05:07 PM"},
          Case{-65, "Dec 20, 2026 12:00:07 AM"}, Case{720, "Dec 20, 2026 1:05:07 PM"},
          Case{9 * 60 + 30, "Dec 20, 2026 10:35:07 AM"}}) {
        SimpleFormatter zoned(TimeZone::fixedOffset(minutes(c.offsetMinutes)));
        std::string text = zoned.format(record(Level::FINE, "m"));
        EXPECT_EQ(text.substr(0, text.find(" com.")), c.date) << c.offsetMinutes;
    }
}

TEST(SimpleFormatterTest, SourceParametersAndFailure) {
    SimpleFormatter utc(TimeZone::fixedOffset(minutes(0)));
    LogRecord noClass = record(Level::WARNING, "Local network addresses: {0}");
    noClass.sourceClassName.reset();
    noClass.parameters = {std::string("[10.0.0.0/8]")};
    EXPECT_EQ(utc.format(noClass),
              "Dec 20, 2026 1:05:07 AM com.corvanta.connector.client.AgentService\n"
              "WARNING: Local network addresses: [10.0.0.0/8]\n");

    LogRecord noMethod = record(Level::CONFIG, "%s %n {x}");
    noMethod.sourceMethodName.reset();
    noMethod.loggerName = "other";
    EXPECT_EQ(utc.format(noMethod),
              "Dec 20, 2026 1:05:07 AM com.corvanta.connector.client.AgentService\n"
              "CONFIG: %s %n {x}\n");

    LogRecord failed = record(Level::SEVERE, "Exception during service start");
    failed.thrown = failureWithCause();
    EXPECT_EQ(utc.format(failed),
              "Dec 20, 2026 1:05:07 AM com.corvanta.connector.client.AgentService run\n"
              "SEVERE: Exception during service start\n"
              "java.lang.RuntimeException: boom\n"
              "Caused by: java.io.IOException: disk <full> & gone\n"
              "\n");

    LogRecord custom = record(Level::parse("123"), "custom");
    EXPECT_EQ(utc.format(custom).substr(utc.format(custom).find('\n') + 1), "123: custom\n");
}

TEST(XmlFormatterTest, WritesHeadRecordAndTail) {
    XmlFormatter utc(TimeZone::fixedOffset(minutes(0)));
    EXPECT_EQ(utc.getHead(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
              "<!DOCTYPE log SYSTEM \"logger.dtd\">\n"
              "<log>\n");
    EXPECT_EQ(utc.getTail(), "</log>\n");

    LogRecord full = record(Level::WARNING, "Failed for {0} & <more>");
    full.parameters = {1234};
    full.thrown = failureWithCause();
    EXPECT_EQ(utc.format(full),
              "<record>\n"
              "  <date>2026-12-20T01:05:07</date>\n"
              "  <millis>1797728707123</millis>\n"
              "  <sequence>7</sequence>\n"
              "  <logger>com.corvanta.connector.client.AgentService</logger>\n"
              "  <level>WARNING</level>\n"
              "  <class>com.corvanta.connector.client.AgentService</class>\n"
              "  <method>run</method>\n"
              "  <thread>12</thread>\n"
              "  <message>Failed for 1,234 &amp; &lt;more&gt;</message>\n"
              "  <exception>\n"
              "    <message>java.lang.RuntimeException: boom</message>\n"
              "  </exception>\n"
              "</record>\n");

    // Parameters the message does not use are listed; absent values show "???".
    LogRecord bare = record(Level::INFO, "values");
    bare.loggerName.reset();
    bare.sourceClassName.reset();
    bare.sourceMethodName.reset();
    bare.parameters = {std::string("a<b"), nullptr, 2.5};
    XmlFormatter zoned(TimeZone::fixedOffset(minutes(-90)));
    EXPECT_EQ(zoned.format(bare),
              "<record>\n"
              "  <date>2026-12-19T23:35:07</date>\n"
              "  <millis>1797728707123</millis>\n"
              "  <sequence>7</sequence>\n"
              "  <level>INFO</level>\n"
              "  <thread>12</thread>\n"
              "  <message>values</message>\n"
              "  <param>a&lt;b</param>\n"
              "  <param>?\?\?</param>\n"
              "  <param>2.5</param>\n"
              "</record>\n");

    LogRecord noMessage = record(Level::FINE, "");
    noMessage.message.reset();
    noMessage.parameters = {1};
    std::string text = utc.format(noMessage);
    EXPECT_EQ(text.find("<message>"), std::string::npos);
    EXPECT_EQ(text.find("<param>"), std::string::npos);
}

}  // namespace
}  // namespace platform::logging
