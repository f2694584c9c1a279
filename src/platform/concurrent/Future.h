// The handle of one job submitted to a thread pool: it cancels the job. A job not yet begun
// never runs; the task cancellation of a running one is fired, and the job goes on to its own
// end (the blocking waits it makes wake at once).
#pragma once

#include <atomic>
#include <functional>
#include <stop_token>

namespace platform::concurrent {

class Future {
  public:
    Future(const Future&) = delete;
    Future& operator=(const Future&) = delete;

    // True unless the job had already ended. A job cancelled before it began runs its
    // `onCancelledBeforeStart` action, on the calling thread, instead of the job.
    bool cancel();
    bool isCancelled() const noexcept;
    // The job ended, ran to its end after a cancel, or was cancelled before it began.
    bool isDone() const noexcept;

  private:
    friend class CachedThreadPool;
    enum Phase : int { PENDING, RUNNING, DONE, CANCELLED };

    Future(std::function<void()> job, std::function<void()> onCancelledBeforeStart)
        : job_(std::move(job)), onCancelledBeforeStart_(std::move(onCancelledBeforeStart)) {}
    // Runs the job on the calling (pool) thread with its cancellation installed, unless it was
    // cancelled before; failures leaving the job are dropped, as nobody waits for its outcome.
    void run() noexcept;

    std::function<void()> job_;
    std::function<void()> onCancelledBeforeStart_;
    std::stop_source stop_;
    std::atomic<int> phase_{PENDING};
    std::atomic<bool> cancelled_{false};
};

}  // namespace platform::concurrent
