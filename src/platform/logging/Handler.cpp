#include "platform/logging/Handler.h"

#include <climits>
#include <cstdio>
#include <string>

#include "platform/lang/Exceptions.h"

namespace platform::logging {

Handler::Handler(Level level, std::shared_ptr<const Formatter> formatter)
    : level_(level), levelValue_(level.intValue()), formatter_(std::move(formatter)) {}

void Handler::setLevel(Level level) {
    std::lock_guard lock(mutex_);
    level_ = level;
    levelValue_.store(level.intValue(), std::memory_order_relaxed);
}

Level Handler::getLevel() const {
    std::lock_guard lock(mutex_);
    return level_;
}

void Handler::setFormatter(std::shared_ptr<const Formatter> formatter) {
    if (!formatter) throw platform::lang::NullPointerException();
    std::lock_guard lock(mutex_);
    formatter_ = std::move(formatter);
}

std::shared_ptr<const Formatter> Handler::getFormatter() const {
    std::lock_guard lock(mutex_);
    return formatter_;
}

bool Handler::isLoggable(const LogRecord& record) const noexcept {
    int threshold = levelValue_.load(std::memory_order_relaxed);
    return record.level.intValue() >= threshold && threshold != Level::OFF.intValue();
}

void Handler::reportError(std::string_view message, const std::exception_ptr& failure,
                          ErrorCode code) const noexcept {
    if (errorReported_.exchange(true)) return;
    try {
        std::string text =
            "platform.logging.ErrorManager: " + std::to_string(static_cast<int>(code));
        if (!message.empty()) {
            text += ": ";
            text += message;
        }
        if (failure) {
            text += ": ";
            text += platform::lang::describe(failure);
        }
        text += '\n';
        std::fputs(text.c_str(), stderr);
    } catch (...) {
    }
}

}  // namespace platform::logging
