// Turns the signals that ask a process to end (SIGTERM, SIGINT) into calls of a handler on a
// thread of its own, where any code may run, instead of in a signal context where almost none
// may. install() must run on the main thread before any other thread starts, so that every
// thread inherits the blocked signals and only the watcher receives them. SIGPIPE is ignored
// process-wide as well: writes to a closed peer are errors, not a reason to die.
#pragma once

#include <functional>

namespace platform::system {

class TerminationSignals {
  public:
    using Handler = std::function<void(int signal)>;

    TerminationSignals() = delete;

    // Starts the watcher; `handler` is called once per signal received, one call at a time.
    // Installing a second time is refused with platform::lang::IllegalStateException.
    static void install(Handler handler);
};

}  // namespace platform::system
