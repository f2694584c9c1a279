#include "connector/client/logging/snmpengine/AgentLogAdapter.h"

#include <string>

#include "platform/lang/Exceptions.h"

namespace connector::client::logging::snmpengine {

namespace lang = platform::lang;

std::optional<AgentLogAdapter::Level> AgentLogAdapter::fromEngineToLogging(
    std::optional<EngineLevel> level) {
    if (!level) return std::nullopt;
    switch (*level) {
        case EngineLevel::NONE:
        case EngineLevel::OFF:
            return Level::OFF;
        case EngineLevel::ALL:
            return Level::ALL;
        case EngineLevel::TRACE:
            return Level::FINEST;
        case EngineLevel::DEBUG:
        case EngineLevel::INFO:
            return Level::FINE;
        case EngineLevel::WARN:
            return Level::INFO;
        case EngineLevel::ERROR:
            return Level::WARNING;
        case EngineLevel::FATAL:
            return Level::SEVERE;
    }
    throw lang::IllegalArgumentException("Unknown SNMP engine log level " +
                                         std::to_string(static_cast<int>(*level)));
}

AgentLogAdapter::EngineLevel AgentLogAdapter::fromLoggingToEngineLevel(std::optional<Level> level) {
    if (!level) return EngineLevel::NONE;
    // Matched by severity, so that a level parsed from a number finds its standard row.
    if (*level == Level::ALL) return EngineLevel::ALL;
    if (*level == Level::SEVERE) return EngineLevel::FATAL;
    if (*level == Level::WARNING) return EngineLevel::ERROR;
    if (*level == Level::INFO) return EngineLevel::WARN;
    if (*level == Level::CONFIG || *level == Level::FINE) return EngineLevel::INFO;
    if (*level == Level::FINER || *level == Level::FINEST) return EngineLevel::TRACE;
    if (*level == Level::OFF) return EngineLevel::OFF;
    throw lang::IllegalArgumentException("Logging level " + level->toString() +
                                         " has no SNMP engine log level");
}

bool AgentLogAdapter::isDebugEnabled() const {
    return logger_.isLoggable(*fromEngineToLogging(EngineLevel::DEBUG));
}

bool AgentLogAdapter::isInfoEnabled() const {
    return logger_.isLoggable(*fromEngineToLogging(EngineLevel::INFO));
}

bool AgentLogAdapter::isWarnEnabled() const {
    return logger_.isLoggable(*fromEngineToLogging(EngineLevel::WARN));
}

void AgentLogAdapter::write(EngineLevel level, std::string_view message,
                            std::exception_ptr failure) const {
    const Level mapped = *fromEngineToLogging(level);
    if (!logger_.isLoggable(mapped)) return;
    // A plain text without parameters: the logger takes it as it is, never as a pattern.
    if (failure)
        logger_.log(mapped, message, std::move(failure));
    else
        logger_.log(mapped, message);
}

void AgentLogAdapter::debug(std::string_view message) {
    write(EngineLevel::DEBUG, message, nullptr);
}

void AgentLogAdapter::info(std::string_view message) {
    write(EngineLevel::INFO, message, nullptr);
}

void AgentLogAdapter::warn(std::string_view message) {
    write(EngineLevel::WARN, message, nullptr);
}

void AgentLogAdapter::error(std::string_view message) {
    write(EngineLevel::ERROR, message, nullptr);
}

void AgentLogAdapter::error(std::string_view message, std::exception_ptr failure) {
    write(EngineLevel::ERROR, message, std::move(failure));
}

void AgentLogAdapter::fatal(std::string_view message) {
    write(EngineLevel::FATAL, message, nullptr);
}

void AgentLogAdapter::fatal(std::string_view message, std::exception_ptr failure) {
    write(EngineLevel::FATAL, message, std::move(failure));
}

void AgentLogAdapter::setLogLevel(std::optional<EngineLevel> level) {
    logger_.setLevel(fromEngineToLogging(level));
}

AgentLogAdapter::EngineLevel AgentLogAdapter::getLogLevel() const {
    return fromLoggingToEngineLevel(logger_.getLevel());
}

AgentLogAdapter::EngineLevel AgentLogAdapter::getEffectiveLogLevel() const {
    return getLogLevel();
}

std::string AgentLogAdapter::getName() const {
    return logger_.getName();
}

std::vector<std::any> AgentLogAdapter::getLogHandler() const {
    std::vector<std::any> handlers;
    for (auto& handler : logger_.getHandlers()) handlers.emplace_back(std::move(handler));
    return handlers;
}

}  // namespace connector::client::logging::snmpengine
