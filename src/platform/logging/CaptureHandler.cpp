#include "platform/logging/CaptureHandler.h"

#include "platform/lang/Exceptions.h"
#include "platform/logging/SimpleFormatter.h"

namespace platform::logging {

CaptureHandler::CaptureHandler(Level level)
    : Handler(level, std::make_shared<const SimpleFormatter>()) {}

void CaptureHandler::publish(const LogRecord& record) {
    if (!isLoggable(record)) return;
    Entry entry;
    entry.level = record.level;
    entry.loggerName = record.loggerName.value_or("");
    entry.message = Formatter::formatMessage(record);
    if (record.thrown) entry.failure = platform::lang::describe(record.thrown);
    entry.record = record;
    std::lock_guard lock(mutex_);
    entries_.push_back(std::move(entry));
}

std::vector<CaptureHandler::Entry> CaptureHandler::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

std::vector<std::string> CaptureHandler::lines() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> lines;
    for (const auto& entry : entries_)
        lines.push_back(std::string(entry.level.getName()) + ": " + entry.message);
    return lines;
}

bool CaptureHandler::contains(Level level, std::string_view message) const {
    std::lock_guard lock(mutex_);
    for (const auto& entry : entries_)
        if (entry.level == level && entry.message == message) return true;
    return false;
}

void CaptureHandler::clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

LogCapture::LogCapture(std::string_view loggerName, Level level)
    : logger_(Logger::getLogger(loggerName)),
      previousLevel_(logger_.getLevel()),
      handler_(std::make_shared<CaptureHandler>(level)) {
    logger_.setLevel(level);
    logger_.addHandler(handler_);
}

LogCapture::~LogCapture() {
    logger_.removeHandler(handler_);
    logger_.setLevel(previousLevel_);
}

}  // namespace platform::logging
