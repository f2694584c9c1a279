#include "platform/snmp/log/LogLevel.h"

namespace platform::snmp::log {

std::optional<std::string_view> levelName(LogLevel level) noexcept {
    switch (level) {
        case LogLevel::NONE:
            return "NONE";
        case LogLevel::OFF:
            return "OFF";
        case LogLevel::ALL:
            return "ALL";
        case LogLevel::TRACE:
            return "TRACE";
        case LogLevel::DEBUG:
            return "DEBUG";
        case LogLevel::INFO:
            return "INFO";
        case LogLevel::WARN:
            return "WARN";
        case LogLevel::ERROR:
            return "ERROR";
        case LogLevel::FATAL:
            return "FATAL";
    }
    return std::nullopt;
}

}  // namespace platform::snmp::log
