// A handler that keeps records in memory, so that tests can check what was logged:
//
//   platform::logging::LogCapture capture("com.corvanta.connector.client.AgentService");
//   ... code under test ...
//   EXPECT_TRUE(capture.contains(Level::INFO, "Corvanta Connector Agent started."));
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/logging/Handler.h"
#include "platform/logging/Logger.h"

namespace platform::logging {

class CaptureHandler final : public Handler {
  public:
    struct Entry {
        Level level = Level::INFO;
        std::string loggerName;
        // The message with its parameters applied, as the layouts show it.
        std::string message;
        // The attached failure's text form ("java.io.IOException: text"), if any.
        std::optional<std::string> failure;
        LogRecord record;
    };

    explicit CaptureHandler(Level level = Level::ALL);

    void publish(const LogRecord& record) override;
    void flush() override {}
    void close() override {}

    std::vector<Entry> entries() const;
    // "LEVEL: message" per record, in order: handy for comparing whole sequences.
    std::vector<std::string> lines() const;
    bool contains(Level level, std::string_view message) const;
    void clear();

  private:
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

// Attaches a capture handler to a logger while in scope and sets the logger's own level, so
// that records down to that level reach it; restores the previous own level afterwards.
class LogCapture {
  public:
    explicit LogCapture(std::string_view loggerName = "", Level level = Level::ALL);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<CaptureHandler::Entry> entries() const { return handler_->entries(); }
    std::vector<std::string> lines() const { return handler_->lines(); }
    bool contains(Level level, std::string_view message) const {
        return handler_->contains(level, message);
    }
    void clear() { handler_->clear(); }
    CaptureHandler& handler() const { return *handler_; }

  private:
    Logger& logger_;
    std::optional<Level> previousLevel_;
    std::shared_ptr<CaptureHandler> handler_;
};

}  // namespace platform::logging
