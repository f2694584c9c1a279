// The engine's log interface: its levels, the replaceable factory, and engine components that
// write through the factory installed when they were made.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>
#include <mutex>

#include "platform/snmp/EngineFixture.h"
#include "platform/snmp/log/LogFactory.h"

namespace platform::snmp::log {
namespace {

struct Record {
    std::string logger;
    LogLevel level;
    std::string message;
};

class RecordingFactory final : public LogFactory {
  public:
    class Adapter final : public LogAdapter {
      public:
        Adapter(RecordingFactory& factory, std::string name) : factory_(factory), name_(name) {}
        bool isDebugEnabled() const override { return true; }
        bool isInfoEnabled() const override { return true; }
        bool isWarnEnabled() const override { return true; }
        void debug(std::string_view m) override { add(LogLevel::DEBUG, m); }
        void info(std::string_view m) override { add(LogLevel::INFO, m); }
        void warn(std::string_view m) override { add(LogLevel::WARN, m); }
        void error(std::string_view m) override { add(LogLevel::ERROR, m); }
        void error(std::string_view m, std::exception_ptr) override { add(LogLevel::ERROR, m); }
        void fatal(std::string_view m) override { add(LogLevel::FATAL, m); }
        void fatal(std::string_view m, std::exception_ptr) override { add(LogLevel::FATAL, m); }
        void setLogLevel(std::optional<LogLevel>) override {}
        LogLevel getLogLevel() const override { return LogLevel::ALL; }
        LogLevel getEffectiveLogLevel() const override { return LogLevel::ALL; }
        std::string getName() const override { return name_; }
        std::vector<std::any> getLogHandler() const override { return {}; }

      private:
        void add(LogLevel level, std::string_view m) {
            std::lock_guard lock(factory_.mutex);
            factory_.records.push_back({name_, level, std::string(m)});
        }
        RecordingFactory& factory_;
        std::string name_;
    };

    std::shared_ptr<LogAdapter> createLogger(std::string_view name) override {
        return std::make_shared<Adapter>(*this, std::string(name));
    }
    std::shared_ptr<LogAdapter> getRootLogger() override { return createLogger(""); }
    std::unique_ptr<LogAdapterIterator> loggers() override { return nullptr; }

    std::vector<Record> snapshot() {
        std::lock_guard lock(mutex);
        return records;
    }
    std::mutex mutex;
    std::vector<Record> records;
};

TEST(EngineLog, LevelsCarryTheirNumbersAndNames) {
    const std::pair<LogLevel, int> levels[] = {
        {LogLevel::NONE, 0},  {LogLevel::OFF, 1},   {LogLevel::ALL, 2},
        {LogLevel::TRACE, 3}, {LogLevel::DEBUG, 4}, {LogLevel::INFO, 5},
        {LogLevel::WARN, 6},  {LogLevel::ERROR, 7}, {LogLevel::FATAL, 8},
    };
    const char* names[] = {"NONE", "OFF",  "ALL",   "TRACE", "DEBUG",
                           "INFO", "WARN", "ERROR", "FATAL"};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(static_cast<int>(levels[i].first), levels[i].second);
        EXPECT_EQ(levelName(levels[i].first), names[i]);
    }
    EXPECT_FALSE(levelName(static_cast<LogLevel>(9)));
}

TEST(EngineLog, ComponentsWriteThroughTheFactoryInstalledWhenTheyWereMade) {
    auto before = LogFactory::getLogger("platform.snmp.Test");
    EXPECT_FALSE(before->isDebugEnabled());

    auto factory = std::make_shared<RecordingFactory>();
    LogFactory::setLogFactory(factory);
    EXPECT_EQ(LogFactory::getLogFactory(), factory);
    {
        Engine engine;
        const UdpAddress port({127, 0, 0, 1}, engine.transport->getListenAddress().getPort());
        const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        const sockaddr_in to = port.toSockaddr();
        const std::uint8_t garbage[] = {0x30, 0x05, 0x02, 0x01};
        ::sendto(fd, garbage, sizeof garbage, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        ::close(fd);
        for (int i = 0; i < 200; ++i) {
            bool found = false;
            for (const auto& r : factory->snapshot()) {
                found |= r.logger == "platform.snmp.MessageDispatcherImpl" &&
                         r.level == LogLevel::DEBUG &&
                         r.message.find("Dropped a malformed message") != std::string::npos;
            }
            if (found) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    LogFactory::setLogFactory(nullptr);
    bool dropped = false;
    for (const auto& r : factory->snapshot()) {
        dropped |= r.message.find("Dropped a malformed message from 127.0.0.1/") == 0;
    }
    EXPECT_TRUE(dropped);
    before->debug("still discarded");
    EXPECT_FALSE(LogFactory::getLogger("x")->isDebugEnabled());
}

}  // namespace
}  // namespace platform::snmp::log
