// An unbounded pool of worker threads with hand-off: every job goes at once to an idle thread
// or to a new one; nothing queues. An idle thread ends after the keep-alive time. After
// shutdown() the pool refuses new jobs, lets the running ones finish and then ends.
//
//     auto pool = std::make_shared<CachedThreadPool>();
//     auto future = pool->submit([] { ... });
//     future->cancel();
//     pool->shutdown();
//     pool->awaitTermination(std::chrono::seconds(10));
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/concurrent/Future.h"
#include "platform/lang/Executor.h"

namespace platform::concurrent {

class CachedThreadPool final : public lang::Executor {
  public:
    static constexpr std::chrono::milliseconds DEFAULT_KEEP_ALIVE{60000};

    // Threads are named `threadNamePrefix` + "-" + a running number, cut to Linux's 15 bytes.
    explicit CachedThreadPool(std::chrono::milliseconds keepAlive = DEFAULT_KEEP_ALIVE,
                              std::string threadNamePrefix = "pool");
    // Shuts the pool down and waits for its threads to end, unless called on one of them.
    ~CachedThreadPool() override;
    CachedThreadPool(const CachedThreadPool&) = delete;
    CachedThreadPool& operator=(const CachedThreadPool&) = delete;

    // Hands the job to a thread. Throws lang::RejectedExecutionException after shutdown and
    // when no thread can be created.
    std::shared_ptr<Future> submit(std::function<void()> job,
                                   std::function<void()> onCancelledBeforeStart = {});
    void execute(std::function<void()> task) override;

    // No new jobs from now on; running jobs are not cancelled; idle threads end.
    void shutdown();
    bool isShutdown() const;
    // After shutdown, every thread has ended.
    bool isTerminated() const;
    // Waits up to `timeout` for termination; true when terminated. Throws
    // lang::InterruptedException when the waiting thread's task is cancelled first.
    bool awaitTermination(std::chrono::steady_clock::duration timeout);

    // Threads alive now, busy or idle.
    std::size_t getPoolSize() const;
    // Threads waiting for a job.
    std::size_t getIdleCount() const;
    std::chrono::milliseconds getKeepAlive() const noexcept { return keepAlive_; }

  private:
    struct State;
    const std::chrono::milliseconds keepAlive_;
    std::shared_ptr<State> state_;
};

}  // namespace platform::concurrent
