// Runs one service for the life of a process, as a service manager does: constructs it, calls
// init() within the service's initialisation time-out and then run(), and turns a stop request
// (SIGTERM or SIGINT under main()) into stop() on a request thread while run() is blocked. A
// request before run() has begun is delivered once it has; later requests are ignored.
//
// Outcome, as the exit status of main(): 0 when run() returned after a stop request; 1 when
// construction or init() failed, init() took longer than its time-out, or run() returned
// without a stop request (a failed start), so that a supervisor sees the failure.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/service/Service.h"
#include "platform/service/ServiceContext.h"

namespace platform::service {

class ServiceHost {
  public:
    using Factory = std::function<std::unique_ptr<Service>(ServiceContext)>;

    static constexpr int EXIT_STOPPED = 0;
    static constexpr int EXIT_FAILED = 1;

    ServiceHost(ServiceContext context, Factory factory);
    // Waits for the threads it started, except an init() that overran its time-out.
    ~ServiceHost();
    ServiceHost(const ServiceHost&) = delete;
    ServiceHost& operator=(const ServiceHost&) = delete;

    // The service's whole life on the calling thread; returns the exit status. Once.
    int run();
    // Asks the service to end; from any thread, at any time.
    void requestStop();

    // The service executable's main: watches SIGTERM and SIGINT, runs the service of that name
    // and ends the process through platform::process::ProcessExit with the exit status. The
    // service and the host are never destroyed: threads of the service may outlive run().
    [[noreturn]] static void main(std::string serviceName, Factory factory);

  private:
    enum class State { CREATED, INITIALISING, RUNNING, ENDED };

    void startStopLocked();
    void fail(const std::string& text) const noexcept;

    const ServiceContext context_;
    const Factory factory_;
    std::shared_ptr<Service> service_;

    std::mutex
        mutex_;  // guards everything below; taken alone, never held while calling the service
    std::condition_variable changed_;
    State state_ = State::CREATED;
    bool stopRequested_ = false;
    bool runReturned_ = false;
    std::thread runThread_;
    std::thread stopThread_;
};

}  // namespace platform::service
