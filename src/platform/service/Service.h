// The base of a service that the service host runs (ServiceHost). The host constructs it, calls
// init() on one thread and, once init() has returned within the initialisation time-out, run()
// on a thread that it lets run until run() returns; the service then counts as ended. While
// run() is blocked, the host calls stop() on a request thread of its own when it is asked to
// end the service. Linux has no separate system-shutdown request: shutdown() exists for the
// services' own use and the host never calls it.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

#include "platform/eventlog/EventLog.h"
#include "platform/service/ServiceContext.h"

namespace platform::service {

class Service {
  public:
    // How long the host waits for init() unless the service sets its own.
    static constexpr std::chrono::milliseconds DEFAULT_INITIALIZATION_TIMEOUT{30000};

    virtual ~Service() = default;
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // True when the service accepts pause and continue requests (the host has none to give).
    virtual bool init() = 0;
    virtual void run() = 0;
    virtual void stop() = 0;
    virtual void shutdown() = 0;

    const std::string& getServiceName() const noexcept { return context_.serviceName; }
    std::chrono::milliseconds getInitializationTimeout() const noexcept {
        return std::chrono::milliseconds(initializationTimeout_.load());
    }

  protected:
    explicit Service(ServiceContext context) : context_(std::move(context)) {}

    void setInitializationTimeout(std::chrono::milliseconds timeout) noexcept {
        initializationTimeout_.store(timeout.count());
    }
    // Error and warning entries with the service name as their source.
    const std::shared_ptr<eventlog::EventLog>& getEventLog() const noexcept {
        return context_.eventLog;
    }

  private:
    const ServiceContext context_;
    std::atomic<std::chrono::milliseconds::rep> initializationTimeout_{
        DEFAULT_INITIALIZATION_TIMEOUT.count()};
};

}  // namespace platform::service
