// The one way the agent ends its own process: the registered shutdown hooks run once, in the
// order they were registered, then every log handler is closed and the process ends with the
// given status. Static destructors do not run, so threads that are still busy (pool workers,
// I/O threads) never meet destroyed globals. Any thread may call exit().
#pragma once

#include <cstdint>
#include <functional>

namespace platform::process {

class ProcessExit {
  public:
    using Hook = std::function<void()>;
    using HookId = std::uint64_t;

    ProcessExit() = delete;

    // Adds a hook for the exit sequence; a hook added once the sequence has begun never runs.
    static HookId addShutdownHook(Hook hook);
    // False when the hook is unknown or the sequence has begun.
    static bool removeShutdownHook(HookId id);

    // Runs the exit sequence and ends the process with `status`. A failure leaving a hook is
    // written to stderr and the next hook runs. A second caller on another thread waits for the
    // first to end the process; a hook that calls exit() skips the hooks left and ends the
    // process at once with its own status.
    [[noreturn]] static void exit(int status);
};

}  // namespace platform::process
