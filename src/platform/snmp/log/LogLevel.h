// The SNMP engine's own log levels, numbered as the engine's log interface numbers them.
#pragma once

#include <optional>
#include <string_view>

namespace platform::snmp::log {

enum class LogLevel : int {
    NONE = 0,
    OFF = 1,
    ALL = 2,
    TRACE = 3,
    DEBUG = 4,
    INFO = 5,
    WARN = 6,
    ERROR = 7,
    FATAL = 8,
};

// "NONE", "OFF", ..., or std::nullopt for a number outside the nine levels.
std::optional<std::string_view> levelName(LogLevel level) noexcept;

}  // namespace platform::snmp::log
