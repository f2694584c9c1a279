#include "platform/logging/StreamHandler.h"

#include <string>

namespace platform::logging {

StreamHandler::StreamHandler(Level level, std::shared_ptr<const Formatter> formatter)
    : Handler(level, std::move(formatter)) {}

void StreamHandler::publish(const LogRecord& record) {
    std::lock_guard lock(mutex_);
    publishLocked(record);
}

void StreamHandler::publishLocked(const LogRecord& record) {
    if (!hasOutput() || !isLoggable(record)) return;
    auto formatter = getFormatter();
    std::string text;
    try {
        text = formatter->format(record);
    } catch (...) {
        reportError({}, std::current_exception(), ErrorCode::FORMAT);
        return;
    }
    try {
        if (!headWritten_) {
            write(formatter->getHead());
            headWritten_ = true;
        }
        write(text);
    } catch (...) {
        reportError({}, std::current_exception(), ErrorCode::WRITE);
    }
}

void StreamHandler::flush() {
    std::lock_guard lock(mutex_);
    flushLocked();
}

void StreamHandler::flushLocked() {
    if (!hasOutput()) return;
    try {
        flushOutput();
    } catch (...) {
        reportError({}, std::current_exception(), ErrorCode::FLUSH);
    }
}

void StreamHandler::close() {
    std::lock_guard lock(mutex_);
    closeLocked();
}

void StreamHandler::closeLocked() {
    if (!hasOutput()) return;
    try {
        auto formatter = getFormatter();
        if (!headWritten_) {
            write(formatter->getHead());
            headWritten_ = true;
        }
        write(formatter->getTail());
        flushOutput();
    } catch (...) {
        reportError({}, std::current_exception(), ErrorCode::CLOSE);
    }
    try {
        closeOutput();
    } catch (...) {
        reportError({}, std::current_exception(), ErrorCode::CLOSE);
    }
}

}  // namespace platform::logging
