#include "platform/system/TerminationSignals.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/lang/Exceptions.h"

namespace platform::system {

void TerminationSignals::install(Handler handler) {
    static std::atomic<bool> installed{false};
    if (installed.exchange(true))
        throw lang::IllegalStateException("Termination signals are already watched");
    ::signal(SIGPIPE, SIG_IGN);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    if (const int rc = ::pthread_sigmask(SIG_BLOCK, &set, nullptr); rc != 0)
        throw lang::IllegalStateException(std::string("Cannot block termination signals: ") +
                                          std::strerror(rc));
    // Never joined: it waits for signals for the rest of the process.
    std::thread([set, handler = std::move(handler)] {
        ::pthread_setname_np(::pthread_self(), "Signal Watcher");
        for (;;) {
            int received = 0;
            if (::sigwait(&set, &received) != 0) continue;
            try {
                handler(received);
            } catch (...) {
                std::fprintf(stderr, "Exception handling signal %d: %s\n", received,
                             lang::describe(std::current_exception()).c_str());
            }
        }
    }).detach();
}

}  // namespace platform::system
