#include "platform/websocket/IoRuntime.h"

#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <vector>

#include "platform/logging/Logger.h"

namespace platform::websocket {

namespace {

logging::Logger& LOGGER = logging::Logger::getLogger("platform.websocket.WebSocketClient");

// How long the exit waits for released I/O threads that are still winding down (a session
// left open keeps its thread running; the exit does not wait for that one longer than this).
constexpr std::chrono::seconds EXIT_WAIT{3};

// The I/O threads whose client has let go of them, and those of them that dropped their own
// runtime: their context ran out of work and they are ending. The latter are joined later
// (at the next start, at the latest at exit), so that no I/O thread is still winding down
// while the process tears down its globals.
struct Threads {
    std::mutex mutex;  // taken alone
    std::condition_variable ended;
    std::size_t releasedRunning = 0;
    std::vector<std::thread> finished;
};

Threads& threads() {
    static Threads* instance = new Threads();  // never destroyed: used at exit
    return *instance;
}

thread_local bool releasedHere = false;  // this thread is a released I/O thread

void joinFinished() {
    std::vector<std::thread> finished;
    {
        std::lock_guard lock(threads().mutex);
        finished.swap(threads().finished);
    }
    for (auto& thread : finished) thread.join();
}

void joinAtExit() {
    {
        std::unique_lock lock(threads().mutex);
        const std::size_t self = releasedHere ? 1 : 0;
        threads().ended.wait_for(lock, EXIT_WAIT,
                                 [self] { return threads().releasedRunning <= self; });
    }
    joinFinished();
}

}  // namespace

std::shared_ptr<IoRuntime> IoRuntime::start(std::string threadName) {
    static std::once_flag atExit;
    std::call_once(atExit, [] {
        // OpenSSL frees its global locks in an exit handler of its own. Exit handlers run in
        // reverse order: initialising OpenSSL first makes ours run before its clean-up.
        OPENSSL_init_ssl(0, nullptr);
        std::atexit(joinAtExit);
    });
    joinFinished();
    std::shared_ptr<IoRuntime> runtime(new IoRuntime());
    runtime->guard_.emplace(boost::asio::make_work_guard(runtime->io_));
    if (threadName.size() > 15) threadName.resize(15);
    // The thread holds the runtime until its context has run out of work, so the context is
    // never destroyed while one of its handlers runs.
    runtime->thread_ = std::thread([self = runtime, threadName]() mutable {
        pthread_setname_np(pthread_self(), threadName.c_str());
        for (;;) {
            try {
                self->io_.run();
                break;
            } catch (...) {
                LOGGER.log(logging::Level::SEVERE, "Exception on the WebSocket I/O thread",
                           std::current_exception());
            }
        }
        // The context only runs out of work once released, so this thread counts as released.
        self.reset();
        OPENSSL_thread_stop();
        std::lock_guard lock(threads().mutex);
        --threads().releasedRunning;
        threads().ended.notify_all();
    });
    return runtime;
}

void IoRuntime::release() {
    std::lock_guard lock(threads().mutex);
    if (!guard_) return;
    guard_.reset();
    ++threads().releasedRunning;
    if (runningHere()) releasedHere = true;
}

IoRuntime::~IoRuntime() {
    guard_.reset();  // only set here when the thread never ran
    if (!thread_.joinable()) return;
    if (runningHere()) {
        std::lock_guard lock(threads().mutex);
        threads().finished.push_back(std::move(thread_));
    } else {
        thread_.join();
    }
}

}  // namespace platform::websocket
