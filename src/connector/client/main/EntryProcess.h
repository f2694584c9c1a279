// What the console and command executables share around their entries: the uncaught start-up
// failure reported the way a program's main thread reports it, and a process that goes on
// running the agent's threads once its entry has returned.
#pragma once

#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>

#include "platform/logging/StackTrace.h"
#include "platform/process/ProcessExit.h"

namespace connector::client::entry {

[[noreturn]] inline void failMain(const std::exception_ptr& failure) {
    std::fprintf(stderr, "Exception in thread \"main\" %s",
                 platform::logging::stackTraceText(failure).c_str());
    platform::process::ProcessExit::exit(1);
}

// The agent's own threads do the work; the process ends through ProcessExit.
[[noreturn]] inline void keepRunning() {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
}

}  // namespace connector::client::entry
