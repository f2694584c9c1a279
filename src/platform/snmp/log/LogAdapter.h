// One named logger of the SNMP engine. The engine writes its diagnostics only through this
// interface, so the host program decides where they go by installing a LogFactory.
#pragma once

#include <any>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/snmp/log/LogLevel.h"

namespace platform::snmp::log {

class LogAdapter {
  public:
    virtual ~LogAdapter() = default;

    virtual bool isDebugEnabled() const = 0;
    virtual bool isInfoEnabled() const = 0;
    virtual bool isWarnEnabled() const = 0;

    virtual void debug(std::string_view message) = 0;
    virtual void info(std::string_view message) = 0;
    virtual void warn(std::string_view message) = 0;
    virtual void error(std::string_view message) = 0;
    virtual void error(std::string_view message, std::exception_ptr failure) = 0;
    virtual void fatal(std::string_view message) = 0;
    virtual void fatal(std::string_view message, std::exception_ptr failure) = 0;

    // Sets this logger's own level; std::nullopt clears it so the logger inherits one.
    virtual void setLogLevel(std::optional<LogLevel> level) = 0;
    // This logger's own level; NONE when it has none.
    virtual LogLevel getLogLevel() const = 0;
    virtual LogLevel getEffectiveLogLevel() const = 0;
    virtual std::string getName() const = 0;
    // The handlers attached to this logger itself, of whatever type the host's logging uses.
    virtual std::vector<std::any> getLogHandler() const = 0;
};

}  // namespace platform::snmp::log
