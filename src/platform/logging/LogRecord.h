// One log event as it travels from a logger to its handlers and their formatters.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "platform/logging/Level.h"
#include "platform/logging/LogParam.h"

namespace platform::logging {

struct LogRecord {
    Level level = Level::INFO;
    // Counted from 0 over all records of the process.
    std::int64_t sequenceNumber = 0;
    std::int64_t threadId = 0;
    std::chrono::system_clock::time_point instant{};
    std::optional<std::string> loggerName;
    std::optional<std::string> sourceClassName;
    std::optional<std::string> sourceMethodName;
    // The unformatted message; absent only for records made without one.
    std::optional<std::string> message;
    std::vector<LogParam> parameters;
    std::exception_ptr thrown;

    std::int64_t millis() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(instant.time_since_epoch())
            .count();
    }
};

}  // namespace platform::logging
