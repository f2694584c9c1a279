#include "platform/concurrent/Future.h"

#include "platform/lang/Cancellation.h"

namespace platform::concurrent {

bool Future::cancel() {
    int expected = PENDING;
    if (phase_.compare_exchange_strong(expected, CANCELLED)) {
        cancelled_.store(true);
        job_ = nullptr;
        if (onCancelledBeforeStart_) onCancelledBeforeStart_();
        onCancelledBeforeStart_ = nullptr;
        return true;
    }
    if (expected != RUNNING) return false;
    // Only the first cancel of a running job counts, as with a job that was never begun.
    if (cancelled_.exchange(true)) return false;
    stop_.request_stop();
    return true;
}

bool Future::isCancelled() const noexcept {
    return cancelled_.load();
}

bool Future::isDone() const noexcept {
    return phase_.load() != PENDING && phase_.load() != RUNNING;
}

void Future::run() noexcept {
    int expected = PENDING;
    if (!phase_.compare_exchange_strong(expected, RUNNING)) return;
    try {
        lang::CancellationScope scope(stop_.get_token());
        job_();
    } catch (...) {
        // Nobody waits for a job's outcome; a failure that leaves the job ends with it.
    }
    job_ = nullptr;
    onCancelledBeforeStart_ = nullptr;
    phase_.store(DONE);
}

}  // namespace platform::concurrent
