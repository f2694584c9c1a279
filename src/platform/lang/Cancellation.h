// Per-task cancellation. C++ has no thread interruption, so the task layer installs a stop
// token for the thread that runs a task, and every blocking wait of the device layer consults
// it: a cancelled query wakes at once instead of waiting out its time-out.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace platform::lang {

// Installs `token` as the current thread's cancellation for the scope's lifetime and restores
// the previous one afterwards. Scopes nest.
class CancellationScope {
  public:
    explicit CancellationScope(std::stop_token token);
    ~CancellationScope();
    CancellationScope(const CancellationScope&) = delete;
    CancellationScope& operator=(const CancellationScope&) = delete;

  private:
    std::stop_token previous_;
};

// The current thread's token; one that never stops when no scope is installed.
std::stop_token currentCancellation();
bool cancellationRequested();
// Throws InterruptedException when the current thread's task was cancelled.
void throwIfCancelled();

// Sleeps for the duration unless cancelled first; returns false when cancelled.
bool sleepFor(std::chrono::steady_clock::duration duration);
bool sleepUntil(std::chrono::steady_clock::time_point deadline);

// Waits on `cv` until `ready()` holds, the deadline passes or the current task is cancelled.
// Returns ready()'s last value.
template <class Predicate>
bool waitUntil(std::condition_variable_any& cv, std::unique_lock<std::mutex>& lock,
               std::chrono::steady_clock::time_point deadline, Predicate ready) {
    return cv.wait_until(lock, currentCancellation(), deadline, ready);
}

}  // namespace platform::lang
