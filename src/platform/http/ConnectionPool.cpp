#include "platform/http/ConnectionPool.h"

#include "platform/http/HttpExceptions.h"
#include "platform/lang/Cancellation.h"
#include "platform/lang/Exceptions.h"

namespace platform::http {

ConnectionPool::Lease::~Lease() {
    if (handle_) pool_->release(std::move(handle_), reusable_);
}

CURLM* ConnectionPool::Lease::multi() const noexcept {
    return handle_->multi;
}
CURL* ConnectionPool::Lease::easy() const noexcept {
    return handle_->easy;
}

ConnectionPool::ConnectionPool(std::size_t maxPerTarget, std::size_t maxTotal)
    : maxPerTarget_(maxPerTarget), maxTotal_(maxTotal) {
    if (maxPerTarget == 0 || maxTotal == 0) {
        throw lang::IllegalArgumentException("Connection limits must be positive");
    }
}

ConnectionPool::~ConnectionPool() {
    for (auto& [target, route] : routes_) {
        for (auto& handle : route.idle) close(std::move(handle));
    }
}

bool ConnectionPool::canLease(const std::string& target) const {
    auto found = routes_.find(target);
    const std::size_t own = found == routes_.end() ? 0 : found->second.leased;
    if (found != routes_.end() && !found->second.idle.empty()) return true;
    if (own >= maxPerTarget_) return false;
    if (total_ < maxTotal_) return true;
    for (const auto& [other, route] : routes_) {
        if (other != target && !route.idle.empty()) return true;
    }
    return false;
}

std::unique_ptr<ConnectionPool::Handle> ConnectionPool::takeOldestIdleExcept(
    const std::string& target) {
    Route* oldestRoute = nullptr;
    std::string oldestTarget;
    for (auto& [other, route] : routes_) {
        if (other == target || route.idle.empty()) continue;
        if (!oldestRoute || route.idle.front()->idleSince < oldestRoute->idle.front()->idleSince) {
            oldestRoute = &route;
            oldestTarget = other;
        }
    }
    if (!oldestRoute) return nullptr;
    auto handle = std::move(oldestRoute->idle.front());
    oldestRoute->idle.erase(oldestRoute->idle.begin());
    if (oldestRoute->idle.empty() && oldestRoute->leased == 0) routes_.erase(oldestTarget);
    return handle;
}

ConnectionPool::Lease ConnectionPool::acquire(const std::string& target,
                                              std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::unique_ptr<Handle> handle;
    std::unique_ptr<Handle> evicted;
    {
        std::unique_lock lock(mutex_);
        if (!lang::waitUntil(returned_, lock, deadline, [&] { return canLease(target); })) {
            if (lang::cancellationRequested()) throw lang::InterruptedException("Request aborted");
            throw InterruptedIOException("Timeout waiting for connection from pool");
        }
        Route& route = routes_[target];
        ++route.leased;
        if (!route.idle.empty()) {
            handle = std::move(route.idle.back());
            route.idle.pop_back();
        } else if (total_ < maxTotal_) {
            ++total_;
        } else {
            evicted = takeOldestIdleExcept(target);  // its place goes to the new slot
        }
    }
    close(std::move(evicted));
    if (!handle) {
        try {
            handle = open(target);
        } catch (...) {
            std::lock_guard lock(mutex_);
            --total_;
            auto found = routes_.find(target);
            if (--found->second.leased == 0 && found->second.idle.empty()) routes_.erase(found);
            returned_.notify_all();
            throw;
        }
    }
    return Lease(*this, std::move(handle));
}

void ConnectionPool::release(std::unique_ptr<Handle> handle, bool reusable) noexcept {
    std::unique_ptr<Handle> closing;
    {
        std::lock_guard lock(mutex_);
        auto found = routes_.find(handle->target);
        Route& route = found->second;
        --route.leased;
        if (reusable) {
            handle->idleSince = std::chrono::steady_clock::now();
            route.idle.push_back(std::move(handle));
        } else {
            --total_;
            closing = std::move(handle);
            if (route.leased == 0 && route.idle.empty()) routes_.erase(found);
        }
    }
    returned_.notify_all();
    close(std::move(closing));
}

std::unique_ptr<ConnectionPool::Handle> ConnectionPool::open(const std::string& target) {
    auto handle = std::make_unique<Handle>();
    handle->target = target;
    handle->multi = curl_multi_init();
    handle->easy = curl_easy_init();
    if (!handle->multi || !handle->easy) {
        close(std::move(handle));
        throw lang::IOException("Unable to create an HTTP transfer");
    }
    // One connection per slot: the pool, not curl, decides how many exist.
    curl_multi_setopt(handle->multi, CURLMOPT_MAXCONNECTS, 1L);
    return handle;
}

void ConnectionPool::close(std::unique_ptr<Handle> handle) noexcept {
    if (!handle) return;
    if (handle->multi) curl_multi_cleanup(handle->multi);
    if (handle->easy) curl_easy_cleanup(handle->easy);
}

std::size_t ConnectionPool::leased(const std::string& target) const {
    std::lock_guard lock(mutex_);
    auto found = routes_.find(target);
    return found == routes_.end() ? 0 : found->second.leased;
}

std::size_t ConnectionPool::idle(const std::string& target) const {
    std::lock_guard lock(mutex_);
    auto found = routes_.find(target);
    return found == routes_.end() ? 0 : found->second.idle.size();
}

}  // namespace platform::http
