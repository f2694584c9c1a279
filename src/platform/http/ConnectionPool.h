// The client's connections: one curl transfer handle pair per connection, each keeping at
// most one live connection to one target, handed out within a per-target and an overall
// limit. A caller that finds none free waits, up to its limit, for one to come back.
//
// libcurl's shared connection cache is not safe across threads and its own per-host limit
// queues without a deadline, so the pool is ours and curl only ever sees one thread per pair.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::http {

class ConnectionPool {
    struct Handle {
        std::string target;
        CURLM* multi = nullptr;
        CURL* easy = nullptr;
        std::chrono::steady_clock::time_point idleSince{};
    };

  public:
    // Exclusive use of one connection slot until destroyed, which returns it to the pool.
    class Lease {
      public:
        Lease(Lease&& other) noexcept
            : pool_(other.pool_), handle_(std::move(other.handle_)), reusable_(other.reusable_) {}
        Lease& operator=(Lease&&) = delete;
        ~Lease();

        CURLM* multi() const noexcept;
        CURL* easy() const noexcept;
        // The connection must not be reused (state unknown); it is closed on return.
        void discard() noexcept { reusable_ = false; }

      private:
        friend class ConnectionPool;
        Lease(ConnectionPool& pool, std::unique_ptr<Handle> handle)
            : pool_(&pool), handle_(std::move(handle)) {}
        ConnectionPool* pool_;
        std::unique_ptr<Handle> handle_;
        bool reusable_ = true;
    };

    ConnectionPool(std::size_t maxPerTarget, std::size_t maxTotal);
    // Closes the idle connections; every lease must have been returned.
    ~ConnectionPool();
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    // A slot for `target`: an idle one of that target, else a new one within the limits (an
    // idle slot of another target is closed to make room when only the overall limit is
    // reached). Throws InterruptedIOException "Timeout waiting for connection from pool" after
    // `wait`, and InterruptedException when the current task is cancelled meanwhile.
    Lease acquire(const std::string& target, std::chrono::milliseconds wait);

    // Slots of the target in use and idle; for tests and diagnostics.
    std::size_t leased(const std::string& target) const;
    std::size_t idle(const std::string& target) const;

  private:
    struct Route {
        std::vector<std::unique_ptr<Handle>> idle;  // most recently returned last
        std::size_t leased = 0;
    };

    bool canLease(const std::string& target) const;
    std::unique_ptr<Handle> takeOldestIdleExcept(const std::string& target);
    void release(std::unique_ptr<Handle> handle, bool reusable) noexcept;
    static std::unique_ptr<Handle> open(const std::string& target);
    static void close(std::unique_ptr<Handle> handle) noexcept;

    const std::size_t maxPerTarget_;
    const std::size_t maxTotal_;
    mutable std::mutex mutex_;  // guards routes_ and total_; held only briefly, never with
                                // another lock and never while a connection is opened or closed
    std::condition_variable_any returned_;
    std::unordered_map<std::string, Route> routes_;
    std::size_t total_ = 0;  // slots leased and idle over all targets
};

}  // namespace platform::http
