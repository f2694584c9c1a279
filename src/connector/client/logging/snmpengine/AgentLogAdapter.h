// One SNMP engine logger over one of the agent's loggers: the engine's messages become records
// of the agent's logging, with the engine's levels mapped onto the agent's, so that the
// agent's level filtering and its files and event log apply to them as to its own records.
#pragma once

#include <any>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/logging/Level.h"
#include "platform/logging/Logger.h"
#include "platform/snmp/log/LogAdapter.h"
#include "platform/snmp/log/LogLevel.h"

namespace connector::client::logging::snmpengine {

class AgentLogAdapter final : public platform::snmp::log::LogAdapter {
  public:
    using EngineLevel = platform::snmp::log::LogLevel;
    using Level = platform::logging::Level;

    // Engine level to the agent's: NONE and OFF to OFF, ALL to ALL, TRACE to FINEST, DEBUG and
    // INFO to FINE, WARN to INFO, ERROR to WARNING, FATAL to SEVERE; absent stays absent.
    // Throws IllegalArgumentException for a number outside the engine's nine levels.
    static std::optional<Level> fromEngineToLogging(std::optional<EngineLevel> level);
    // The agent's level to the engine's, by severity: absent to NONE, ALL, SEVERE to FATAL,
    // WARNING to ERROR, INFO to WARN, CONFIG and FINE to INFO, FINER and FINEST to TRACE, OFF.
    // Throws IllegalArgumentException for any other severity. Not the inverse of the above.
    static EngineLevel fromLoggingToEngineLevel(std::optional<Level> level);

    bool isDebugEnabled() const override;
    bool isInfoEnabled() const override;
    bool isWarnEnabled() const override;

    void debug(std::string_view message) override;
    void info(std::string_view message) override;
    void warn(std::string_view message) override;
    void error(std::string_view message) override;
    void error(std::string_view message, std::exception_ptr failure) override;
    void fatal(std::string_view message) override;
    void fatal(std::string_view message, std::exception_ptr failure) override;

    // Sets the logger's own level to the mapped one; std::nullopt clears it, so the logger
    // takes its parent's.
    void setLogLevel(std::optional<EngineLevel> level) override;
    // The logger's own level mapped back; NONE when it has none.
    EngineLevel getLogLevel() const override;
    // The logger's own level as well, never one inherited from a parent.
    EngineLevel getEffectiveLogLevel() const override;
    std::string getName() const override;
    // The handlers attached to this very logger (std::shared_ptr<platform::logging::Handler>),
    // in their order; those of its parents are not included.
    std::vector<std::any> getLogHandler() const override;

    platform::logging::Logger& getLogger() const noexcept { return logger_; }

  private:
    friend class AgentLogFactory;
    explicit AgentLogAdapter(platform::logging::Logger& logger) noexcept : logger_(logger) {}

    void write(EngineLevel level, std::string_view message, std::exception_ptr failure) const;

    platform::logging::Logger& logger_;
};

}  // namespace connector::client::logging::snmpengine
