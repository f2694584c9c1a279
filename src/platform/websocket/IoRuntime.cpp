#include "platform/websocket/IoRuntime.h"

#include <pthread.h>

#include <cstdlib>
#include <exception>
#include <mutex>
#include <vector>

#include "platform/logging/Logger.h"

namespace platform::websocket {

namespace {

logging::Logger& LOGGER = logging::Logger::getLogger("platform.websocket.WebSocketClient");

// I/O threads that dropped their own runtime: their context has run out of work and they are
// about to end. They are joined later (at the next start, at the latest at exit), so that no
// I/O thread is still winding down while the process tears down its globals.
struct Finished {
    std::mutex mutex;  // taken alone
    std::vector<std::thread> threads;
};

Finished& finished() {
    static Finished* instance = new Finished();  // never destroyed: used at exit
    return *instance;
}

void joinFinished() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(finished().mutex);
        threads.swap(finished().threads);
    }
    for (auto& thread : threads) thread.join();
}

}  // namespace

std::shared_ptr<IoRuntime> IoRuntime::start(std::string threadName) {
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit(joinFinished); });
    joinFinished();
    std::shared_ptr<IoRuntime> runtime(new IoRuntime());
    runtime->guard_.emplace(boost::asio::make_work_guard(runtime->io_));
    if (threadName.size() > 15) threadName.resize(15);
    // The thread holds the runtime until its context has run out of work, so the context is
    // never destroyed while one of its handlers runs.
    runtime->thread_ = std::thread([runtime, threadName] {
        pthread_setname_np(pthread_self(), threadName.c_str());
        for (;;) {
            try {
                runtime->io_.run();
                return;
            } catch (...) {
                LOGGER.log(logging::Level::SEVERE, "Exception on the WebSocket I/O thread",
                           std::current_exception());
            }
        }
    });
    return runtime;
}

IoRuntime::~IoRuntime() {
    guard_.reset();
    if (!thread_.joinable()) return;
    if (runningHere()) {
        std::lock_guard lock(finished().mutex);
        finished().threads.push_back(std::move(thread_));
    } else {
        thread_.join();
    }
}

}  // namespace platform::websocket
