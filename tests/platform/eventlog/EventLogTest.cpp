#include "platform/eventlog/EventLog.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/lang/Exceptions.h"
#include "support/eventlog/SyslogReceiver.h"

namespace platform::eventlog {
namespace {

using support::eventlog::SyslogReceiver;

TEST(EventLogTest, EntriesCarrySeverityIdentifierAndTheTextAsData) {
    SyslogReceiver receiver;
    EventLog log("corvanta-agent", receiver.socketPath());
    struct Case {
        EventLog::EventType type;
        int priority;
        std::string text;
    } cases[] = {
        {EventLog::EventType::ERROR, 27, "SEVERE: Exception during service start"},
        {EventLog::EventType::WARNING, 28, "%s%n%x {0} \\ \"quoted\""},
        {EventLog::EventType::WARNING, 28, "Jan 02, 2026 1:05:07 AM Source run\nWARNING: two\n"},
        {EventLog::EventType::ERROR, 27, "grüße, 打印机"},
        {EventLog::EventType::ERROR, 27, ""},
    };
    for (const auto& c : cases) {
        log.report(c.type, c.text);
        auto entry = receiver.next();
        ASSERT_TRUE(entry) << c.text;
        EXPECT_EQ(entry->priority, c.priority);
        EXPECT_EQ(entry->identifier, "corvanta-agent") << entry->raw;
        EXPECT_EQ(entry->pid, ::getpid());
        EXPECT_EQ(entry->text, c.text);
    }
}

TEST(EventLogTest, LongTextIsCutAtACharacterBoundary) {
    SyslogReceiver receiver;
    EventLog log("corvanta-agent", receiver.socketPath());
    std::string text(EventLog::MAX_TEXT_BYTES - 1, 'a');
    text += "é and more";
    log.report(EventLog::EventType::ERROR, text);
    auto entry = receiver.next();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->text, std::string(EventLog::MAX_TEXT_BYTES - 1, 'a'));
}

TEST(EventLogTest, MissingLogFailsAndARestartedOneIsReconnected) {
    SyslogReceiver receiver;
    EventLog absent("corvanta-agent", receiver.socketPath().parent_path() / "nothing");
    EXPECT_THROW(absent.report(EventLog::EventType::ERROR, "x"), lang::IOException);

    EventLog log("corvanta-agent", receiver.socketPath());
    log.report(EventLog::EventType::WARNING, "before");
    ASSERT_TRUE(receiver.next());
    receiver.rebind();
    log.report(EventLog::EventType::WARNING, "after");
    auto entry = receiver.next();
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->text, "after");
}

TEST(EventLogTest, ConcurrentReportsArriveWhole) {
    SyslogReceiver receiver;
    EventLog log("corvanta-agent", receiver.socketPath());
    // A datagram socket queues only a few entries, so the reader runs beside the writers.
    std::vector<support::eventlog::SyslogEntry> entries;
    std::thread reader([&] { entries = receiver.drain(std::chrono::milliseconds(1000)); });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i)
                log.report(EventLog::EventType::WARNING, std::string(100, char('a' + t)));
        });
    for (auto& thread : threads) thread.join();
    reader.join();
    ASSERT_EQ(entries.size(), 200u);
    for (const auto& entry : entries) {
        ASSERT_EQ(entry.text.size(), 100u);
        EXPECT_EQ(entry.text, std::string(100, entry.text[0]));
    }
}

TEST(EventLogTest, SocketPathComesFromTheEnvironment) {
    ::unsetenv(std::string(EventLog::SOCKET_VARIABLE).c_str());
    EXPECT_EQ(EventLog::configuredSocket(), "/dev/log");
    ::setenv(std::string(EventLog::SOCKET_VARIABLE).c_str(), "", 1);
    EXPECT_EQ(EventLog::configuredSocket(), "/dev/log");
    ::setenv(std::string(EventLog::SOCKET_VARIABLE).c_str(), "/run/test/log", 1);
    EXPECT_EQ(EventLog::configuredSocket(), "/run/test/log");
    ::unsetenv(std::string(EventLog::SOCKET_VARIABLE).c_str());
}

}  // namespace
}  // namespace platform::eventlog
