#include "platform/concurrent/CachedThreadPool.h"

#include <pthread.h>

#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/lang/Cancellation.h"

namespace platform::concurrent {

namespace {
// Set on a pool's own threads, so that the pool's destructor never waits for the thread it
// runs on.
thread_local const void* currentPool = nullptr;
}  // namespace

struct CachedThreadPool::State {
    // An idle thread waiting for a job; it lives on that thread's stack and is listed in
    // `idle` only while the thread waits.
    struct Idle {
        std::condition_variable wake;
        std::shared_ptr<Future> job;
    };

    std::mutex mutex;  // taken alone; guards everything below
    std::condition_variable_any terminated;
    std::vector<Idle*> idle;  // most recently idle last: it is handed the next job
    std::size_t live = 0;
    bool shutdown = false;
    std::uint64_t threadsMade = 0;
    std::string namePrefix;
    std::chrono::milliseconds keepAlive{0};

    static void work(std::shared_ptr<State> state, std::shared_ptr<Future> first, std::string name);
};

void CachedThreadPool::State::work(std::shared_ptr<State> state, std::shared_ptr<Future> first,
                                   std::string name) {
    pthread_setname_np(pthread_self(), name.c_str());
    currentPool = state.get();
    std::shared_ptr<Future> job = std::move(first);
    while (job) {
        job->run();
        job.reset();
        std::unique_lock lock(state->mutex);
        if (state->shutdown) break;
        Idle self;
        state->idle.push_back(&self);
        self.wake.wait_for(lock, state->keepAlive,
                           [&] { return self.job != nullptr || state->shutdown; });
        // Whoever hands over a job takes the entry out of the list; otherwise it is still in.
        if (!self.job) std::erase(state->idle, &self);
        job = std::move(self.job);
    }
    std::lock_guard lock(state->mutex);
    if (--state->live == 0) state->terminated.notify_all();
}

CachedThreadPool::CachedThreadPool(std::chrono::milliseconds keepAlive,
                                   std::string threadNamePrefix)
    : keepAlive_(keepAlive), state_(std::make_shared<State>()) {
    state_->namePrefix = std::move(threadNamePrefix);
    state_->keepAlive = keepAlive;
}

CachedThreadPool::~CachedThreadPool() {
    shutdown();
    if (currentPool == state_.get()) return;
    std::unique_lock lock(state_->mutex);
    state_->terminated.wait(lock, [&] { return state_->live == 0; });
}

std::shared_ptr<Future> CachedThreadPool::submit(std::function<void()> job,
                                                 std::function<void()> onCancelledBeforeStart) {
    std::shared_ptr<Future> future(new Future(std::move(job), std::move(onCancelledBeforeStart)));
    std::string name;
    {
        std::lock_guard lock(state_->mutex);
        if (state_->shutdown)
            throw lang::RejectedExecutionException("The thread pool has been shut down");
        if (!state_->idle.empty()) {
            State::Idle* idle = state_->idle.back();
            state_->idle.pop_back();
            idle->job = future;
            idle->wake.notify_one();
            return future;
        }
        ++state_->live;
        name = state_->namePrefix + "-" + std::to_string(++state_->threadsMade);
    }
    if (name.size() > 15) name.resize(15);
    try {
        std::thread(&State::work, state_, future, std::move(name)).detach();
    } catch (const std::system_error& failure) {
        std::lock_guard lock(state_->mutex);
        if (--state_->live == 0) state_->terminated.notify_all();
        throw lang::RejectedExecutionException(std::string("No thread for the job: ") +
                                               failure.what());
    }
    return future;
}

void CachedThreadPool::execute(std::function<void()> task) {
    submit(std::move(task));
}

void CachedThreadPool::shutdown() {
    std::lock_guard lock(state_->mutex);
    if (state_->shutdown) return;
    state_->shutdown = true;
    for (State::Idle* idle : state_->idle) idle->wake.notify_one();
    state_->idle.clear();
    if (state_->live == 0) state_->terminated.notify_all();
}

bool CachedThreadPool::isShutdown() const {
    std::lock_guard lock(state_->mutex);
    return state_->shutdown;
}

bool CachedThreadPool::isTerminated() const {
    std::lock_guard lock(state_->mutex);
    return state_->shutdown && state_->live == 0;
}

bool CachedThreadPool::awaitTermination(std::chrono::steady_clock::duration timeout) {
    std::unique_lock lock(state_->mutex);
    const bool done =
        lang::waitUntil(state_->terminated, lock, std::chrono::steady_clock::now() + timeout,
                        [&] { return state_->shutdown && state_->live == 0; });
    if (!done && lang::cancellationRequested()) throw lang::InterruptedException();
    return done;
}

std::size_t CachedThreadPool::getPoolSize() const {
    std::lock_guard lock(state_->mutex);
    return state_->live;
}

std::size_t CachedThreadPool::getIdleCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->idle.size();
}

}  // namespace platform::concurrent
