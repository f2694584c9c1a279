#include "platform/snmp/log/LogFactory.h"

#include <mutex>
#include <string>

#include "platform/lang/Exceptions.h"

namespace platform::snmp::log {

namespace {

class DiscardingLogAdapter final : public LogAdapter {
  public:
    explicit DiscardingLogAdapter(std::string name) : name_(std::move(name)) {}

    bool isDebugEnabled() const override { return false; }
    bool isInfoEnabled() const override { return false; }
    bool isWarnEnabled() const override { return false; }
    void debug(std::string_view) override {}
    void info(std::string_view) override {}
    void warn(std::string_view) override {}
    void error(std::string_view) override {}
    void error(std::string_view, std::exception_ptr) override {}
    void fatal(std::string_view) override {}
    void fatal(std::string_view, std::exception_ptr) override {}
    void setLogLevel(std::optional<LogLevel>) override {}
    LogLevel getLogLevel() const override { return LogLevel::OFF; }
    LogLevel getEffectiveLogLevel() const override { return LogLevel::OFF; }
    std::string getName() const override { return name_; }
    std::vector<std::any> getLogHandler() const override { return {}; }

  private:
    std::string name_;
};

class EmptyIterator final : public LogAdapterIterator {
  public:
    bool hasNext() override { return false; }
    std::shared_ptr<LogAdapter> next() override {
        throw lang::Failure<"java.util.NoSuchElementException", lang::RuntimeException>();
    }
    void remove() override { throw lang::UnsupportedOperationException("remove"); }
};

class DiscardingLogFactory final : public LogFactory {
  public:
    std::shared_ptr<LogAdapter> createLogger(std::string_view name) override {
        return std::make_shared<DiscardingLogAdapter>(std::string(name));
    }
    std::shared_ptr<LogAdapter> getRootLogger() override { return createLogger(""); }
    std::unique_ptr<LogAdapterIterator> loggers() override {
        return std::make_unique<EmptyIterator>();
    }
};

struct Holder {
    std::mutex mutex;
    std::shared_ptr<LogFactory> factory = std::make_shared<DiscardingLogFactory>();
};

// Never destroyed: engine threads may still ask for loggers while statics are torn down.
Holder& holder() {
    static Holder* instance = new Holder;
    return *instance;
}

}  // namespace

void LogFactory::setLogFactory(std::shared_ptr<LogFactory> factory) {
    if (!factory) factory = std::make_shared<DiscardingLogFactory>();
    Holder& h = holder();
    std::lock_guard lock(h.mutex);
    h.factory = std::move(factory);
}

std::shared_ptr<LogFactory> LogFactory::getLogFactory() {
    Holder& h = holder();
    std::lock_guard lock(h.mutex);
    return h.factory;
}

std::shared_ptr<LogAdapter> LogFactory::getLogger(std::string_view name) {
    return getLogFactory()->createLogger(name);
}

}  // namespace platform::snmp::log
