// Hierarchical named loggers, one per class, named after the class's dotted name
// ("com.corvanta.connector.client.AgentService"); "" is the root. A logger without a level of
// its own takes its parent's; a record that passes it goes to its handlers and then to those of
// every ancestor. Loggers live for the whole process and are safe to use from any thread.
//
//   static platform::logging::Logger& LOGGER =
//       platform::logging::Logger::getLogger("com.corvanta.connector.client.AgentService");
//   LOGGER.info("Corvanta Connector Agent started.");
//   LOGGER.log(Level::INFO, "Local network addresses: {0}", networks);
//   LOGGER.log(Level::SEVERE, "Exception during service start", std::current_exception());
//   LOGGER.fine([&] { return "Reading configuration file " + path; });
//
// Message texts are never used as format strings: without parameters a text is logged as is.
#pragma once

#include <atomic>
#include <concepts>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/logging/Handler.h"
#include "platform/logging/Level.h"
#include "platform/logging/LogParam.h"
#include "platform/logging/LogRecord.h"
#include "platform/logging/SourceLocation.h"

namespace platform::logging {

// A message text together with the function that logs it, taken at the call site.
struct LogText {
    template <class S>
    requires std::convertible_to<const S&, std::string_view> LogText(
        const S& message, SourceLocation where = SourceLocation::current())
        : text(message), where(where) {}

    std::string_view text;
    SourceLocation where;
};

// A costly message: called only when the record will be logged. It refers to the callable
// passed in, so it is meant to be used only as an argument of a logging call.
class LogSupplier {
  public:
    template <class F>
    requires(!std::same_as<std::remove_cvref_t<F>, LogSupplier>) &&
        std::invocable<F&>&& std::convertible_to<std::invoke_result_t<F&>, std::string> &&
        (!std::convertible_to<const F&, std::string_view>)
            LogSupplier(F&& supplier, SourceLocation where = SourceLocation::current())
        : object_(const_cast<void*>(static_cast<const void*>(std::addressof(supplier)))),
    call_(&invoke<std::remove_reference_t<F>>), where(where) {}

    std::string operator()() const { return call_(object_); }

  private:
    template <class T>
    static std::string invoke(void* object) {
        return std::string((*static_cast<T*>(object))());
    }

    void* object_;
    std::string (*call_)(void*);

  public:
    SourceLocation where;
};

class Logger {
  public:
    // The logger of that name, made on first use; the reference stays valid for the process.
    static Logger& getLogger(std::string_view name);

    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    const std::string& getName() const noexcept { return name_; }
    // The nearest existing ancestor; nullptr for the root.
    Logger* getParent() const noexcept { return parent_.load(std::memory_order_acquire); }

    // Sets the logger's own level; std::nullopt clears it, so the parent's level applies.
    void setLevel(std::optional<Level> level);
    // The logger's own level, not an inherited one.
    std::optional<Level> getLevel() const;
    // The level in force: the own level or the nearest ancestor's.
    Level getEffectiveLevel() const;
    bool isLoggable(Level level) const noexcept;

    void addHandler(std::shared_ptr<Handler> handler);
    void removeHandler(const std::shared_ptr<Handler>& handler);
    // The handlers attached to this logger itself, in the order they were added.
    std::vector<std::shared_ptr<Handler>> getHandlers() const;

    void log(Level level, LogText message) const;
    void log(Level level, LogText message, std::exception_ptr thrown) const;
    // A message with "{0}"-style parameters: text, integers, doubles, bools, paths, values.
    template <class... Args>
    requires(sizeof...(Args) > 0 && (std::constructible_from<LogParam, const Args&> &&
                                     ...)) void log(Level level, LogText message,
                                                    const Args&... parameters) const {
        if (!isLoggable(level)) return;
        logWithParameters(level, message, std::vector<LogParam>{LogParam(parameters)...});
    }
    void log(Level level, LogSupplier message) const;
    void log(Level level, std::exception_ptr thrown, LogSupplier message) const;
    // A record whose source class and method are given, not inferred.
    void logp(Level level, std::string_view sourceClass, std::string_view sourceMethod,
              std::string_view message, std::exception_ptr thrown = nullptr) const;
    // A prepared record: sent on when its level passes this logger. The caller fills it.
    void log(const LogRecord& record) const;

    void severe(LogText message) const { log(Level::SEVERE, message); }
    void warning(LogText message) const { log(Level::WARNING, message); }
    void info(LogText message) const { log(Level::INFO, message); }
    void config(LogText message) const { log(Level::CONFIG, message); }
    void fine(LogText message) const { log(Level::FINE, message); }
    void finer(LogText message) const { log(Level::FINER, message); }
    void finest(LogText message) const { log(Level::FINEST, message); }
    void severe(LogSupplier message) const { log(Level::SEVERE, message); }
    void warning(LogSupplier message) const { log(Level::WARNING, message); }
    void info(LogSupplier message) const { log(Level::INFO, message); }
    void config(LogSupplier message) const { log(Level::CONFIG, message); }
    void fine(LogSupplier message) const { log(Level::FINE, message); }
    void finer(LogSupplier message) const { log(Level::FINER, message); }
    void finest(LogSupplier message) const { log(Level::FINEST, message); }

  private:
    friend class LogManager;
    explicit Logger(std::string name);

    LogRecord makeRecord(Level level, const SourceLocation& where, std::string message) const;
    void logWithParameters(Level level, const LogText& message,
                           std::vector<LogParam> parameters) const;
    void publish(const LogRecord& record) const;
    // Recomputes the level in force here and below; called with the registry lock held.
    void updateEffectiveLevel(Level inherited);
    static Logger& getLoggerLocked(std::string_view name);

    const std::string name_;
    std::atomic<Logger*> parent_{nullptr};
    // The severity in force, kept up to date along the tree so a level check is one load.
    std::atomic<int> effectiveLevel_;

    // Guarded by the registry's lock: the own level, the level in force and the children.
    std::optional<Level> level_;
    Level effective_ = Level::INFO;
    std::vector<Logger*> children_;

    mutable std::mutex handlersMutex_;  // taken alone
    std::shared_ptr<const std::vector<std::shared_ptr<Handler>>> handlers_;
};

}  // namespace platform::logging
