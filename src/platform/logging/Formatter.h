// Formatters turn records into the text a handler writes; a file's head and tail frame them.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/logging/LogRecord.h"

namespace platform::logging {

// The host's line separator, which ends the lines of the plain text layout.
inline constexpr std::string_view LINE_SEPARATOR = "\n";

// Local date and time of an instant. The host's zone by default; tests fix the offset.
class TimeZone {
  public:
    struct LocalDateTime {
        int year;
        int month;  // 1 to 12
        int day;
        int hour;  // 0 to 23
        int minute;
        int second;
    };

    virtual ~TimeZone() = default;
    virtual LocalDateTime toLocal(std::chrono::system_clock::time_point instant) const = 0;

    static std::shared_ptr<const TimeZone> systemDefault();
    static std::shared_ptr<const TimeZone> fixedOffset(std::chrono::minutes offsetFromUtc);
};

class Formatter {
  public:
    virtual ~Formatter() = default;
    virtual std::string format(const LogRecord& record) const = 0;
    // Written before the first record of a file and after its last one.
    virtual std::string getHead() const { return {}; }
    virtual std::string getTail() const { return {}; }

    // The record's message with its parameters applied (see formatLogMessage); empty when the
    // record has no message.
    static std::string formatMessage(const LogRecord& record);
};

}  // namespace platform::logging
