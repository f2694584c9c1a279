#include "platform/websocket/IoRuntime.h"

#include <pthread.h>

#include <exception>

#include "platform/logging/Logger.h"

namespace platform::websocket {

namespace {
logging::Logger& LOGGER = logging::Logger::getLogger("platform.websocket.WebSocketClient");
}

std::shared_ptr<IoRuntime> IoRuntime::start(std::string threadName) {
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
        thread_.detach();
    } else {
        thread_.join();
    }
}

}  // namespace platform::websocket
