// A destination of log records with its own level and formatter. Handlers are shared between
// threads: every implementation serialises its own writes. A failure inside a handler goes to
// its error channel (stderr, once per handler) and never reaches the code that logged.
#pragma once

#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/logging/Formatter.h"
#include "platform/logging/Level.h"
#include "platform/logging/LogRecord.h"

namespace platform::logging {

class Handler {
  public:
    enum class ErrorCode { GENERIC = 0, WRITE = 1, FLUSH = 2, CLOSE = 3, OPEN = 4, FORMAT = 5 };

    virtual ~Handler() = default;
    Handler(const Handler&) = delete;
    Handler& operator=(const Handler&) = delete;

    // Writes the record when the handler admits it; never throws.
    virtual void publish(const LogRecord& record) = 0;
    virtual void flush() = 0;
    // Ends the output; later records are ignored.
    virtual void close() = 0;

    void setLevel(Level level);
    Level getLevel() const;
    void setFormatter(std::shared_ptr<const Formatter> formatter);
    std::shared_ptr<const Formatter> getFormatter() const;
    // Whether the record's level is at or above the handler's, and the handler is not OFF.
    bool isLoggable(const LogRecord& record) const noexcept;

  protected:
    Handler(Level level, std::shared_ptr<const Formatter> formatter);
    // The error channel: the first report of a handler is written to stderr, later ones are
    // dropped so that a broken disk cannot flood the console.
    void reportError(std::string_view message, const std::exception_ptr& failure,
                     ErrorCode code) const noexcept;

  private:
    mutable std::mutex mutex_;  // guards level_ and formatter_; taken alone
    Level level_;
    std::atomic<int> levelValue_;
    std::shared_ptr<const Formatter> formatter_;
    mutable std::atomic<bool> errorReported_{false};
};

}  // namespace platform::logging
