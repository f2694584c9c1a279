#include "platform/concurrent/CountDownLatch.h"

#include "platform/lang/Cancellation.h"
#include "platform/lang/Exceptions.h"

namespace platform::concurrent {

CountDownLatch::CountDownLatch(std::int64_t count) : count_(count < 0 ? 0 : count) {}

void CountDownLatch::countDown() {
    std::lock_guard lock(mutex_);
    if (count_ == 0) return;
    if (--count_ == 0) zero_.notify_all();
}

std::int64_t CountDownLatch::getCount() const {
    std::lock_guard lock(mutex_);
    return count_;
}

void CountDownLatch::await() {
    std::unique_lock lock(mutex_);
    if (!zero_.wait(lock, lang::currentCancellation(), [this] { return count_ == 0; }))
        throw lang::InterruptedException();
}

bool CountDownLatch::await(std::chrono::steady_clock::duration timeout) {
    std::unique_lock lock(mutex_);
    const bool reached = lang::waitUntil(zero_, lock, std::chrono::steady_clock::now() + timeout,
                                         [this] { return count_ == 0; });
    if (!reached && lang::cancellationRequested()) throw lang::InterruptedException();
    return reached;
}

}  // namespace platform::concurrent
