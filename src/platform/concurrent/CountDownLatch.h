// A one-shot gate: threads wait until the count has been counted down to zero. Waits honour
// the waiting thread's task cancellation, so a cancelled waiter leaves at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform::concurrent {

class CountDownLatch {
  public:
    explicit CountDownLatch(std::int64_t count);
    CountDownLatch(const CountDownLatch&) = delete;
    CountDownLatch& operator=(const CountDownLatch&) = delete;

    // Lowers the count by one; at zero every waiter wakes. Below zero nothing more happens.
    void countDown();
    std::int64_t getCount() const;

    // Waits until the count is zero. Throws lang::InterruptedException when the current task
    // is cancelled first.
    void await();
    // As await(), for at most `timeout`; true when the count reached zero.
    bool await(std::chrono::steady_clock::duration timeout);

  private:
    mutable std::mutex mutex_;  // taken alone
    std::condition_variable_any zero_;
    std::int64_t count_;
};

}  // namespace platform::concurrent
