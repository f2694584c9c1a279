#include "platform/logging/Formatter.h"

#include <ctime>

#include "platform/logging/MessageFormat.h"

namespace platform::logging {

namespace {

TimeZone::LocalDateTime fromTm(const std::tm& tm) {
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::time_t secondsOf(std::chrono::system_clock::time_point instant) {
    // Floor, so that instants before 1970 keep their second.
    return static_cast<std::time_t>(
        std::chrono::floor<std::chrono::seconds>(instant.time_since_epoch()).count());
}

class SystemTimeZone final : public TimeZone {
  public:
    LocalDateTime toLocal(std::chrono::system_clock::time_point instant) const override {
        std::time_t seconds = secondsOf(instant);
        std::tm tm{};
        localtime_r(&seconds, &tm);
        return fromTm(tm);
    }
};

class FixedTimeZone final : public TimeZone {
  public:
    explicit FixedTimeZone(std::chrono::minutes offset) : offset_(offset) {}
    LocalDateTime toLocal(std::chrono::system_clock::time_point instant) const override {
        std::time_t seconds = secondsOf(instant + offset_);
        std::tm tm{};
        gmtime_r(&seconds, &tm);
        return fromTm(tm);
    }

  private:
    std::chrono::minutes offset_;
};

}  // namespace

std::shared_ptr<const TimeZone> TimeZone::systemDefault() {
    static const auto zone = std::make_shared<const SystemTimeZone>();
    return zone;
}

std::shared_ptr<const TimeZone> TimeZone::fixedOffset(std::chrono::minutes offsetFromUtc) {
    return std::make_shared<const FixedTimeZone>(offsetFromUtc);
}

std::string Formatter::formatMessage(const LogRecord& record) {
    if (!record.message) return {};
    return formatLogMessage(*record.message, record.parameters);
}

}  // namespace platform::logging
