#include "connector/client/AgentWinService.h"

#include <exception>

#include "platform/lang/Exceptions.h"
#include "platform/logging/Logger.h"
#include "platform/logging/SimpleFormatter.h"
#include "platform/system/SystemProperties.h"

namespace connector::client {

namespace {

using platform::logging::Level;

platform::logging::Logger& logger() {
    static platform::logging::Logger& instance =
        platform::logging::Logger::getLogger(AgentWinService::LOGGER_NAME);
    return instance;
}

}  // namespace

AgentWinService::WinLogHandler::WinLogHandler(
    std::shared_ptr<platform::eventlog::EventLog> eventLog)
    : Handler(Level::WARNING, std::make_shared<platform::logging::SimpleFormatter>()),
      eventLog_(std::move(eventLog)) {}

void AgentWinService::WinLogHandler::publish(const platform::logging::LogRecord& record) {
    if (!isLoggable(record)) return;
    const int severity = record.level.intValue();
    if (severity < Level::WARNING.intValue()) return;
    std::string text;
    try {
        text = getFormatter()->format(record);
    } catch (...) {
        reportError("", std::current_exception(), ErrorCode::FORMAT);
        return;
    }
    const auto type = severity >= Level::SEVERE.intValue()
                          ? platform::eventlog::EventLog::EventType::ERROR
                          : platform::eventlog::EventLog::EventType::WARNING;
    try {
        if (eventLog_) eventLog_->report(type, text);
    } catch (...) {
        reportError("", std::current_exception(), ErrorCode::WRITE);
    }
}

AgentWinService::AgentWinService(platform::service::ServiceContext context)
    : Service(std::move(context)), handler_(std::make_shared<WinLogHandler>(getEventLog())) {
    platform::logging::Logger::getLogger("").addHandler(handler_);
    setInitializationTimeout(INITIALIZATION_TIMEOUT);
}

AgentWinService::~AgentWinService() {
    platform::logging::Logger::getLogger("").removeHandler(handler_);
}

bool AgentWinService::init() {
    try {
        bootstrap_ = std::make_unique<AgentService>(
            platform::system::SystemProperties::getProperty(CONFIG_DIR_PROPERTY, "."));
    } catch (...) {
        logger().log(Level::SEVERE, "Exception during service init", std::current_exception());
    }
    return false;
}

void AgentWinService::run() {
    try {
        if (!bootstrap_)
            throw platform::lang::IllegalStateException("The service was not initialised");
        bootstrap_->run();
        latch_.await();
    } catch (...) {
        logger().log(Level::SEVERE, "Exception during service start", std::current_exception());
    }
}

void AgentWinService::stop() {
    try {
        if (!bootstrap_)
            throw platform::lang::IllegalStateException("The service was not initialised");
        bootstrap_->stop();
    } catch (...) {
        logger().log(Level::SEVERE, "Exception during service stop", std::current_exception());
    }
    latch_.countDown();
}

}  // namespace connector::client
