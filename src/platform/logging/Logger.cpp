#include "platform/logging/Logger.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "platform/lang/Exceptions.h"
#include "platform/logging/LogManager.h"

namespace platform::logging {

namespace {

// Every logger ever made, by name. The registry and the loggers are never destroyed, so that
// threads still logging while the process exits find them intact.
struct Registry {
    std::mutex mutex;  // guards the map and every logger's level_, effective_ and children_
    std::map<std::string, Logger*, std::less<>> loggers;
};

Registry& registry() {
    static Registry* instance = new Registry();
    return *instance;
}

std::atomic<std::int64_t> nextSequence{0};

struct ClockHolder {
    std::mutex mutex;
    std::vector<std::unique_ptr<LogManager::Clock>> retired;  // kept: readers may still hold one
    std::atomic<const LogManager::Clock*> current{nullptr};
};

ClockHolder& clockHolder() {
    static ClockHolder* instance = new ClockHolder();
    return *instance;
}

std::chrono::system_clock::time_point now() {
    const LogManager::Clock* clock = clockHolder().current.load(std::memory_order_acquire);
    return clock ? (*clock)() : std::chrono::system_clock::now();
}

std::int64_t currentThreadId() {
    thread_local const std::int64_t id = static_cast<std::int64_t>(::syscall(SYS_gettid));
    return id;
}

using HandlerList = std::vector<std::shared_ptr<Handler>>;

}  // namespace

Logger::Logger(std::string name)
    : name_(std::move(name)),
      effectiveLevel_(Level::INFO.intValue()),
      handlers_(std::make_shared<const HandlerList>()) {}

void Logger::updateEffectiveLevel(Level inherited) {
    effective_ = level_ ? *level_ : inherited;
    effectiveLevel_.store(effective_.intValue(), std::memory_order_release);
    for (Logger* child : children_) child->updateEffectiveLevel(effective_);
}

Logger& Logger::getLoggerLocked(std::string_view name) {
    Registry& reg = registry();
    if (auto it = reg.loggers.find(name); it != reg.loggers.end()) return *it->second;

    auto* logger = new Logger(std::string(name));
    if (name.empty()) {
        // The root starts at INFO without handlers; the set-up adds the files.
        logger->level_ = Level::INFO;
        logger->updateEffectiveLevel(Level::INFO);
        reg.loggers.emplace(std::string(name), logger);
        std::atexit([] { LogManager::closeHandlers(); });
        return *logger;
    }

    // The parent is the nearest existing ancestor along the dots, else the root.
    Logger* parent = nullptr;
    for (std::string_view prefix = name; !parent;) {
        auto dot = prefix.rfind('.');
        if (dot == std::string_view::npos) {
            parent = &getLoggerLocked("");
            break;
        }
        prefix = prefix.substr(0, dot);
        if (auto it = reg.loggers.find(prefix); it != reg.loggers.end()) parent = it->second;
    }
    // Existing descendants that hung below the same parent now hang below the new logger.
    std::string childPrefix = std::string(name) + '.';
    for (auto it = reg.loggers.lower_bound(childPrefix);
         it != reg.loggers.end() && it->first.starts_with(childPrefix); ++it) {
        Logger* descendant = it->second;
        if (descendant->getParent() != parent) continue;
        auto& siblings = parent->children_;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), descendant), siblings.end());
        logger->children_.push_back(descendant);
        descendant->parent_.store(logger, std::memory_order_release);
    }
    logger->parent_.store(parent, std::memory_order_release);
    parent->children_.push_back(logger);
    logger->updateEffectiveLevel(parent->effective_);
    reg.loggers.emplace(std::string(name), logger);
    return *logger;
}

Logger& Logger::getLogger(std::string_view name) {
    std::lock_guard lock(registry().mutex);
    return getLoggerLocked(name);
}

void Logger::setLevel(std::optional<Level> level) {
    std::lock_guard lock(registry().mutex);
    level_ = level;
    Logger* parent = getParent();
    updateEffectiveLevel(parent ? parent->effective_ : Level::INFO);
}

std::optional<Level> Logger::getLevel() const {
    std::lock_guard lock(registry().mutex);
    return level_;
}

Level Logger::getEffectiveLevel() const {
    std::lock_guard lock(registry().mutex);
    return effective_;
}

bool Logger::isLoggable(Level level) const noexcept {
    int threshold = effectiveLevel_.load(std::memory_order_acquire);
    return level.intValue() >= threshold && threshold != Level::OFF.intValue();
}

void Logger::addHandler(std::shared_ptr<Handler> handler) {
    if (!handler) throw platform::lang::NullPointerException();
    std::lock_guard lock(handlersMutex_);
    auto updated = std::make_shared<HandlerList>(*handlers_);
    updated->push_back(std::move(handler));
    handlers_ = std::move(updated);
}

void Logger::removeHandler(const std::shared_ptr<Handler>& handler) {
    std::lock_guard lock(handlersMutex_);
    auto updated = std::make_shared<HandlerList>(*handlers_);
    auto it = std::find(updated->begin(), updated->end(), handler);
    if (it == updated->end()) return;
    updated->erase(it);
    handlers_ = std::move(updated);
}

std::vector<std::shared_ptr<Handler>> Logger::getHandlers() const {
    std::lock_guard lock(handlersMutex_);
    return *handlers_;
}

LogRecord Logger::makeRecord(Level level, const SourceLocation& where, std::string message) const {
    LogRecord record;
    record.level = level;
    record.sequenceNumber = nextSequence.fetch_add(1, std::memory_order_relaxed);
    record.threadId = currentThreadId();
    record.instant = now();
    record.loggerName = name_;
    // Loggers are named after their class, which therefore stands for the source class.
    record.sourceClassName = name_;
    if (where.function && *where.function) record.sourceMethodName = std::string(where.function);
    record.message = std::move(message);
    return record;
}

void Logger::log(Level level, LogText message) const {
    if (!isLoggable(level)) return;
    publish(makeRecord(level, message.where, std::string(message.text)));
}

void Logger::log(Level level, LogText message, std::exception_ptr thrown) const {
    if (!isLoggable(level)) return;
    LogRecord record = makeRecord(level, message.where, std::string(message.text));
    record.thrown = std::move(thrown);
    publish(record);
}

void Logger::logWithParameters(Level level, const LogText& message,
                               std::vector<LogParam> parameters) const {
    LogRecord record = makeRecord(level, message.where, std::string(message.text));
    record.parameters = std::move(parameters);
    publish(record);
}

void Logger::log(Level level, LogSupplier message) const {
    if (!isLoggable(level)) return;
    publish(makeRecord(level, message.where, message()));
}

void Logger::log(Level level, std::exception_ptr thrown, LogSupplier message) const {
    if (!isLoggable(level)) return;
    LogRecord record = makeRecord(level, message.where, message());
    record.thrown = std::move(thrown);
    publish(record);
}

void Logger::logp(Level level, std::string_view sourceClass, std::string_view sourceMethod,
                  std::string_view message, std::exception_ptr thrown) const {
    if (!isLoggable(level)) return;
    LogRecord record = makeRecord(level, SourceLocation{""}, std::string(message));
    record.sourceClassName = std::string(sourceClass);
    record.sourceMethodName = std::string(sourceMethod);
    record.thrown = std::move(thrown);
    publish(record);
}

void Logger::log(const LogRecord& record) const {
    if (!isLoggable(record.level)) return;
    publish(record);
}

void Logger::publish(const LogRecord& record) const {
    for (const Logger* logger = this; logger; logger = logger->getParent()) {
        std::shared_ptr<const HandlerList> handlers;
        {
            std::lock_guard lock(logger->handlersMutex_);
            handlers = logger->handlers_;
        }
        for (const auto& handler : *handlers) handler->publish(record);
    }
}

std::vector<std::string> LogManager::getLoggerNames() {
    Registry& reg = registry();
    std::lock_guard lock(reg.mutex);
    std::vector<std::string> names;
    names.reserve(reg.loggers.size());
    for (const auto& entry : reg.loggers) names.push_back(entry.first);
    return names;
}

void LogManager::setClock(Clock clock) {
    ClockHolder& holder = clockHolder();
    std::lock_guard lock(holder.mutex);
    if (!clock) {
        holder.current.store(nullptr, std::memory_order_release);
        return;
    }
    holder.retired.push_back(std::make_unique<Clock>(std::move(clock)));
    holder.current.store(holder.retired.back().get(), std::memory_order_release);
}

void LogManager::closeHandlers() noexcept {
    std::vector<Logger*> loggers;
    {
        Registry& reg = registry();
        std::lock_guard lock(reg.mutex);
        for (const auto& entry : reg.loggers) loggers.push_back(entry.second);
    }
    for (Logger* logger : loggers) {
        for (const auto& handler : logger->getHandlers()) {
            try {
                handler->close();
            } catch (...) {
            }
        }
    }
}

}  // namespace platform::logging
