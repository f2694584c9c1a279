#include "platform/concurrent/CountDownLatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stop_token>
#include <thread>

#include "platform/lang/Cancellation.h"
#include "platform/lang/Exceptions.h"

namespace platform::concurrent {
namespace {

using namespace std::chrono_literals;

TEST(CountDownLatchTest, OpensAtZeroAndStaysOpen) {
    CountDownLatch latch(2);
    EXPECT_FALSE(latch.await(1ms));
    latch.countDown();
    EXPECT_EQ(latch.getCount(), 1);
    std::thread other([&] { latch.countDown(); });
    latch.await();
    other.join();
    latch.countDown();
    EXPECT_EQ(latch.getCount(), 0);
    EXPECT_TRUE(latch.await(0ms));
}

TEST(CountDownLatchTest, CancelledWaiterLeavesWithInterruptedException) {
    CountDownLatch latch(1);
    std::stop_source stop;
    std::atomic<int> interruptions{0};
    std::thread waiter([&] {
        lang::CancellationScope scope(stop.get_token());
        try {
            latch.await(30s);
        } catch (const lang::InterruptedException&) {
            ++interruptions;
        }
        try {
            latch.await();
        } catch (const lang::InterruptedException&) {
            ++interruptions;
        }
    });
    std::this_thread::sleep_for(10ms);
    stop.request_stop();
    waiter.join();
    EXPECT_EQ(interruptions, 2);
    EXPECT_EQ(latch.getCount(), 1);
}

}  // namespace
}  // namespace platform::concurrent
