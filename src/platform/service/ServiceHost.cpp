#include "platform/service/ServiceHost.h"

#include <pthread.h>

#include <cstdio>
#include <exception>

#include "platform/lang/Exceptions.h"
#include "platform/process/ProcessExit.h"
#include "platform/system/TerminationSignals.h"

namespace platform::service {

namespace {

void nameThread(const char* name) {
    ::pthread_setname_np(::pthread_self(), name);
}

}  // namespace

ServiceHost::ServiceHost(ServiceContext context, Factory factory)
    : context_(std::move(context)), factory_(std::move(factory)) {}

ServiceHost::~ServiceHost() {
    if (runThread_.joinable()) runThread_.join();
    if (stopThread_.joinable()) stopThread_.join();
}

void ServiceHost::fail(const std::string& text) const noexcept {
    std::fprintf(stderr, "%s: %s\n", context_.serviceName.c_str(), text.c_str());
    try {
        if (context_.eventLog)
            context_.eventLog->report(eventlog::EventLog::EventType::ERROR, text);
    } catch (...) {
        // stderr has it already.
    }
}

int ServiceHost::run() {
    {
        std::lock_guard lock(mutex_);
        if (state_ != State::CREATED)
            throw lang::IllegalStateException("The service host runs its service once");
        state_ = State::INITIALISING;
    }
    auto end = [this](const std::string& text) {
        fail(text);
        std::lock_guard lock(mutex_);
        state_ = State::ENDED;
        return EXIT_FAILED;
    };

    try {
        service_ = factory_(context_);
    } catch (...) {
        return end("The service could not be created: " + lang::describe(std::current_exception()));
    }
    if (!service_) return end("The service could not be created");

    // init() gets a thread of its own so that an overrun can be noticed; such a thread is left
    // behind with its own reference to the service, and the process then ends.
    struct Init {
        std::mutex mutex;  // taken alone
        std::condition_variable done;
        bool returned = false;
        std::exception_ptr failure;
    };
    auto init = std::make_shared<Init>();
    std::thread([service = service_, init] {
        nameThread("Service Init");
        std::exception_ptr failure;
        try {
            service->init();
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard lock(init->mutex);
        init->returned = true;
        init->failure = failure;
        init->done.notify_all();
    }).detach();
    const std::chrono::milliseconds timeout = service_->getInitializationTimeout();
    {
        std::unique_lock lock(init->mutex);
        if (!init->done.wait_for(lock, timeout, [&] { return init->returned; }))
            return end("The service did not initialise within " + std::to_string(timeout.count()) +
                       " ms");
        if (init->failure)
            return end("The service failed to initialise: " + lang::describe(init->failure));
    }

    {
        std::lock_guard lock(mutex_);
        state_ = State::RUNNING;
        runThread_ = std::thread([this] {
            nameThread("Service Run");
            try {
                service_->run();
            } catch (...) {
                fail("The service failed: " + lang::describe(std::current_exception()));
            }
            std::lock_guard lock(mutex_);
            runReturned_ = true;
            changed_.notify_all();
        });
        if (stopRequested_) startStopLocked();
    }
    runThread_.join();

    std::thread stopper;
    bool stopped = false;
    {
        std::lock_guard lock(mutex_);
        state_ = State::ENDED;
        stopped = stopThread_.joinable();
        stopper = std::move(stopThread_);
    }
    if (stopper.joinable()) stopper.join();
    if (!stopped) {
        std::fprintf(stderr, "%s: the service ended without a stop request\n",
                     context_.serviceName.c_str());
        return EXIT_FAILED;
    }
    return EXIT_STOPPED;
}

void ServiceHost::requestStop() {
    std::lock_guard lock(mutex_);
    if (stopRequested_ || state_ == State::ENDED || runReturned_) return;
    stopRequested_ = true;
    if (state_ == State::RUNNING) startStopLocked();
}

void ServiceHost::startStopLocked() {
    stopThread_ = std::thread([this] {
        nameThread("Service Stop");
        try {
            service_->stop();
        } catch (...) {
            fail("The service failed to stop: " + lang::describe(std::current_exception()));
        }
    });
}

void ServiceHost::main(std::string serviceName, Factory factory) {
    // Making the host starts no thread, so the signals can still be blocked for every thread
    // the service will start.
    auto* host = new ServiceHost(ServiceContext::of(std::move(serviceName)), std::move(factory));
    system::TerminationSignals::install([host](int) { host->requestStop(); });
    const int status = host->run();
    process::ProcessExit::exit(status);
}

}  // namespace platform::service
