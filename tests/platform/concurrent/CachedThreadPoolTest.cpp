#include "platform/concurrent/CachedThreadPool.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <stop_token>
#include <thread>

#include "platform/concurrent/CountDownLatch.h"
#include "platform/lang/Cancellation.h"

namespace platform::concurrent {
namespace {

using namespace std::chrono_literals;

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(CachedThreadPoolTest, KeepAliveDefaultIsSixtySeconds) {
    CachedThreadPool pool;
    EXPECT_EQ(pool.getKeepAlive(), std::chrono::milliseconds(60000));
}

TEST(CachedThreadPoolTest, EveryJobGetsAThreadAtOnce) {
    CachedThreadPool pool;
    constexpr int jobs = 32;
    CountDownLatch allStarted(jobs);
    CountDownLatch release(1);
    for (int i = 0; i < jobs; ++i) {
        pool.submit([&] {
            allStarted.countDown();
            release.await();
        });
    }
    // Nothing queues: all jobs run at the same time, each on a thread of its own.
    EXPECT_TRUE(allStarted.await(5s));
    EXPECT_EQ(pool.getPoolSize(), static_cast<std::size_t>(jobs));
    release.countDown();
}

TEST(CachedThreadPoolTest, IdleThreadTakesTheNextJobAndEndsAfterKeepAlive) {
    CachedThreadPool pool(200ms, "reuse");
    std::mutex mutex;
    std::set<std::thread::id> threads;
    auto record = [&] {
        std::lock_guard lock(mutex);
        threads.insert(std::this_thread::get_id());
    };
    pool.submit(record);
    ASSERT_TRUE(eventually([&] { return pool.getIdleCount() == 1; }));
    pool.submit(record);
    ASSERT_TRUE(eventually([&] { return pool.getIdleCount() == 1; }));
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_TRUE(eventually([&] { return pool.getPoolSize() == 0; }));
}

TEST(CachedThreadPoolTest, ThreadsAreNamedWithinFifteenBytes) {
    CachedThreadPool pool(60000ms, "a-rather-long-prefix");
    std::string name;
    CountDownLatch done(1);
    pool.submit([&] {
        char buffer[32] = {};
        pthread_getname_np(pthread_self(), buffer, sizeof buffer);
        name = buffer;
        done.countDown();
    });
    ASSERT_TRUE(done.await(5s));
    EXPECT_EQ(name, std::string("a-rather-long-prefix-1").substr(0, 15));
}

TEST(CachedThreadPoolTest, FailingJobLeavesThePoolWorking) {
    CachedThreadPool pool;
    pool.submit([] { throw std::runtime_error("job failed"); });
    CountDownLatch ran(1);
    pool.submit([&] { ran.countDown(); });
    EXPECT_TRUE(ran.await(5s));
}

TEST(CachedThreadPoolTest, CancelFiresTheRunningJobsCancellation) {
    CachedThreadPool pool;
    CountDownLatch started(1);
    std::atomic<bool> wokeEarly{false};
    CountDownLatch finished(1);
    auto future = pool.submit([&] {
        started.countDown();
        wokeEarly = !lang::sleepFor(30s);
        finished.countDown();
    });
    ASSERT_TRUE(started.await(5s));
    EXPECT_TRUE(future->cancel());
    EXPECT_FALSE(future->cancel());
    ASSERT_TRUE(finished.await(5s));
    EXPECT_TRUE(wokeEarly);
    EXPECT_TRUE(future->isCancelled());
    EXPECT_TRUE(eventually([&] { return future->isDone(); }));
}

TEST(CachedThreadPoolTest, JobsOfOneThreadDoNotShareACancellation) {
    CachedThreadPool pool;
    CountDownLatch started(1);
    CountDownLatch first(1);
    auto cancelled = pool.submit([&] {
        started.countDown();
        lang::sleepFor(30s);
        first.countDown();
    });
    ASSERT_TRUE(started.await(5s));
    cancelled->cancel();
    ASSERT_TRUE(first.await(5s));
    ASSERT_TRUE(eventually([&] { return pool.getIdleCount() == 1; }));
    std::atomic<bool> seenCancelled{true};
    CountDownLatch second(1);
    pool.submit([&] {
        seenCancelled = lang::cancellationRequested();
        second.countDown();
    });
    ASSERT_TRUE(second.await(5s));
    EXPECT_FALSE(seenCancelled);
}

// A cancel racing with the start: the job runs, or its cancel action does, never both and
// never neither.
TEST(CachedThreadPoolTest, CancelRacingTheStartRunsExactlyOneOfJobAndCancelAction) {
    CachedThreadPool pool;
    for (int round = 0; round < 500; ++round) {
        std::atomic<int> ran{0};
        std::atomic<int> dropped{0};
        auto future = pool.submit([&] { ++ran; }, [&] { ++dropped; });
        future->cancel();
        ASSERT_TRUE(eventually([&] { return future->isDone(); }));
        ASSERT_EQ(ran + dropped, 1) << "round " << round;
    }
}

TEST(CachedThreadPoolTest, CancelAfterTheEndDoesNothing) {
    CachedThreadPool pool;
    std::atomic<bool> dropped{false};
    auto future = pool.submit([] {}, [&] { dropped = true; });
    ASSERT_TRUE(eventually([&] { return future->isDone(); }));
    EXPECT_FALSE(future->cancel());
    EXPECT_FALSE(future->isCancelled());
    EXPECT_FALSE(dropped);
}

TEST(CachedThreadPoolTest, ShutdownRefusesNewJobsAndLetsRunningOnesFinish) {
    CachedThreadPool pool;
    CountDownLatch started(1);
    CountDownLatch release(1);
    std::atomic<bool> finished{false};
    pool.submit([&] {
        started.countDown();
        release.await();
        finished = true;
    });
    ASSERT_TRUE(started.await(5s));
    pool.shutdown();
    EXPECT_TRUE(pool.isShutdown());
    EXPECT_THROW(pool.submit([] {}), lang::RejectedExecutionException);
    EXPECT_THROW(pool.execute([] {}), lang::RejectedExecutionException);
    EXPECT_FALSE(pool.awaitTermination(50ms));
    EXPECT_FALSE(pool.isTerminated());
    release.countDown();
    EXPECT_TRUE(pool.awaitTermination(5s));
    EXPECT_TRUE(finished);
    EXPECT_TRUE(pool.isTerminated());
}

TEST(CachedThreadPoolTest, ShutdownEndsIdleThreadsAtOnce) {
    CachedThreadPool pool;
    pool.submit([] {});
    ASSERT_TRUE(eventually([&] { return pool.getIdleCount() == 1; }));
    pool.shutdown();
    EXPECT_TRUE(pool.awaitTermination(5s));
    EXPECT_EQ(pool.getPoolSize(), 0u);
}

TEST(CachedThreadPoolTest, AwaitTerminationLeavesWhenTheWaiterIsCancelled) {
    CachedThreadPool pool;
    CountDownLatch release(1);
    pool.submit([&] { release.await(); });
    pool.shutdown();
    std::stop_source stop;
    std::atomic<bool> interrupted{false};
    std::thread waiter([&] {
        lang::CancellationScope scope(stop.get_token());
        try {
            pool.awaitTermination(30s);
        } catch (const lang::InterruptedException&) {
            interrupted = true;
        }
    });
    std::this_thread::sleep_for(20ms);
    stop.request_stop();
    waiter.join();
    EXPECT_TRUE(interrupted);
    release.countDown();
}

TEST(CachedThreadPoolTest, DestructorWaitsForRunningJobs) {
    std::atomic<bool> finished{false};
    {
        CachedThreadPool pool;
        CountDownLatch started(1);
        pool.submit([&] {
            started.countDown();
            std::this_thread::sleep_for(50ms);
            finished = true;
        });
        ASSERT_TRUE(started.await(5s));
    }
    EXPECT_TRUE(finished);
}

TEST(CachedThreadPoolTest, PoolReleasedByItsOwnJobDoesNotWaitForItself) {
    auto pool = std::make_shared<CachedThreadPool>();
    CountDownLatch done(1);
    std::weak_ptr<CachedThreadPool> weak = pool;
    pool->submit([held = pool, &done]() mutable {
        held.reset();
        done.countDown();
    });
    pool.reset();
    ASSERT_TRUE(done.await(5s));
    EXPECT_TRUE(eventually([&] { return weak.expired(); }));
}

}  // namespace
}  // namespace platform::concurrent
