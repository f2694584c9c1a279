// Fakes for scan tests: a name resolver from a table (never DNS), an address checker that
// answers from a table and can hold probes until released, a listener that records what the
// engine reports, and an executor that refuses after a number of tasks.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/lang/Executor.h"
#include "platform/selector/ChannelExceptions.h"
#include "tavrel/api/common/discovery/NameResolver.h"
#include "tavrel/discovery/AddressChecker.h"
#include "tavrel/discovery/InternalDiscoveryRequest.h"

namespace tavrel::discovery::test {

using platform::selector::IpAddress;

class TableResolver final : public api::common::discovery::NameResolver {
  public:
    explicit TableResolver(std::map<std::string, std::string> names) : names_(std::move(names)) {}
    IpAddress resolve(std::string_view host) const override {
        if (auto literal = IpAddress::parse(host)) return *literal;
        auto it = names_.find(std::string(host));
        if (it == names_.end())
            throw platform::selector::UnknownHostException(std::string(host) + ": unknown");
        return *IpAddress::parse(it->second);
    }

  private:
    std::map<std::string, std::string> names_;
};

// Answers true for the addresses in `answering` (or all); `fail` may throw for an address.
// While held, probes wait in check() until release(). Records every call and the most probes
// inside check() at once.
class FakeChecker final : public AddressChecker {
  public:
    struct Call {
        IpAddress address;
        std::int64_t timeout;
        api::common::Param::Ptr queryParam;
        const platform::lang::Map* config;
    };

    std::set<std::string> answering;
    bool answerAll = false;
    std::function<void(const IpAddress&)> fail;

    bool check(const IpAddress& address, std::int64_t timeout,
               const api::common::Param::Ptr& queryParam,
               const platform::lang::Map& config) const override {
        std::unique_lock lock(mutex_);
        calls_.push_back({address, timeout, queryParam, &config});
        changed_.notify_all();
        peak_ = std::max(peak_, ++inside_);
        changed_.wait(lock, [&] { return !held_; });
        --inside_;
        lock.unlock();
        if (fail) fail(address);
        return answerAll || answering.count(address.toString()) > 0;
    }

    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        std::lock_guard lock(mutex_);
        held_ = false;
        changed_.notify_all();
    }
    // Waits until `n` probes have called check().
    bool awaitCalls(std::size_t n, std::chrono::milliseconds timeout) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return calls_.size() >= n; });
    }
    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    int peak() const {
        std::lock_guard lock(mutex_);
        return peak_;
    }

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable std::vector<Call> calls_;
    mutable int inside_ = 0;
    mutable int peak_ = 0;
    bool held_ = false;
};

class RecordingInternalListener final : public InternalDiscoveryRequest::InternalListener {
  public:
    std::function<void(const IpAddress&)> found;

    void onFound(const IpAddress& address) override {
        if (found) found(address);
        std::lock_guard lock(mutex_);
        found_.push_back(address.toString());
    }
    void onProgress(double progress) override {
        std::lock_guard lock(mutex_);
        progress_.push_back(progress);
        changed_.notify_all();
    }
    void onFinish() override {
        std::lock_guard lock(mutex_);
        ++finishes_;
        progressAtFinish_ = progress_.size();
        changed_.notify_all();
    }

    // Waits until `n` probes have reported progress.
    bool awaitProgress(std::size_t n, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return progress_.size() >= n; });
    }
    bool awaitFinish(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return finishes_ > 0; });
    }
    std::set<std::string> foundSet() const {
        std::lock_guard lock(mutex_);
        return {found_.begin(), found_.end()};
    }
    std::vector<double> progress() const {
        std::lock_guard lock(mutex_);
        return progress_;
    }
    int finishes() const {
        std::lock_guard lock(mutex_);
        return finishes_;
    }
    // How many progress reports had arrived when onFinish came.
    std::size_t progressAtFinish() const {
        std::lock_guard lock(mutex_);
        return progressAtFinish_;
    }

  private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> found_;
    std::vector<double> progress_;
    int finishes_ = 0;
    std::size_t progressAtFinish_ = 0;
};

// Hands tasks on to `inner`, refusing every task after the first `accept`; records when each
// task was handed over.
class CountingExecutor final : public platform::lang::Executor {
  public:
    explicit CountingExecutor(std::shared_ptr<platform::lang::Executor> inner,
                              std::size_t accept = SIZE_MAX)
        : inner_(std::move(inner)), accept_(accept) {}
    void execute(std::function<void()> task) override {
        {
            std::lock_guard lock(mutex_);
            if (times_.size() >= accept_)
                throw platform::lang::RejectedExecutionException(
                    "The thread pool has been shut down");
            times_.push_back(std::chrono::steady_clock::now());
        }
        inner_->execute(std::move(task));
    }
    std::vector<std::chrono::steady_clock::time_point> times() const {
        std::lock_guard lock(mutex_);
        return times_;
    }

  private:
    std::shared_ptr<platform::lang::Executor> inner_;
    const std::size_t accept_;
    mutable std::mutex mutex_;
    std::vector<std::chrono::steady_clock::time_point> times_;
};

}  // namespace tavrel::discovery::test
