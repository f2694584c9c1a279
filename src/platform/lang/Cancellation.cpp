#include "platform/lang/Cancellation.h"

#include "platform/lang/Exceptions.h"

namespace platform::lang {

namespace {
thread_local std::stop_token current;
}

CancellationScope::CancellationScope(std::stop_token token) : previous_(std::move(current)) {
    current = std::move(token);
}

CancellationScope::~CancellationScope() {
    current = std::move(previous_);
}

std::stop_token currentCancellation() {
    return current;
}

bool cancellationRequested() {
    return current.stop_requested();
}

void throwIfCancelled() {
    if (current.stop_requested()) throw InterruptedException("sleep interrupted");
}

bool sleepUntil(std::chrono::steady_clock::time_point deadline) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    cv.wait_until(lock, current, deadline, [] { return false; });
    return !current.stop_requested();
}

bool sleepFor(std::chrono::steady_clock::duration duration) {
    return sleepUntil(std::chrono::steady_clock::now() + duration);
}

}  // namespace platform::lang
