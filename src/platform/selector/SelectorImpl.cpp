#include "platform/selector/SelectorImpl.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/lang/Exceptions.h"
#include "platform/selector/ChannelExceptions.h"

namespace platform::selector {

namespace {

[[noreturn]] void throwErrno(int error) {
    throw lang::IOException(std::strerror(error));
}

std::uint32_t epollEvents(int ops) {
    std::uint32_t events = 0;
    if (ops & SelectionKey::OP_READ) events |= EPOLLIN;
    if (ops & SelectionKey::OP_WRITE) events |= EPOLLOUT;
    return events;
}

}  // namespace

std::shared_ptr<Selector> Selector::open() {
    return SelectorImpl::create();
}

std::shared_ptr<SelectorImpl> SelectorImpl::create() {
    int epollFd = ::epoll_create1(EPOLL_CLOEXEC);
    if (epollFd < 0) throwErrno(errno);
    int wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) {
        int error = errno;
        ::close(epollFd);
        throwErrno(error);
    }
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = 0;
    if (::epoll_ctl(epollFd, EPOLL_CTL_ADD, wakeFd, &event) != 0) {
        int error = errno;
        ::close(wakeFd);
        ::close(epollFd);
        throwErrno(error);
    }
    return std::shared_ptr<SelectorImpl>(new SelectorImpl(epollFd, wakeFd));
}

SelectorImpl::~SelectorImpl() {
    for (auto& [channel, entry] : entries_) entry.key->invalidate();
    closeDescriptors();
}

void SelectorImpl::checkOps(int ops) {
    if ((ops & ~(SelectionKey::OP_READ | SelectionKey::OP_WRITE)) != 0)
        throw lang::IllegalArgumentException();
}

void SelectorImpl::apply(Entry& entry, int ops) {
    const bool wanted = ops != 0;
    entry.key->channel()->withDescriptor([&](int fd) {
        epoll_event event{};
        event.events = epollEvents(ops);
        event.data.u64 = entry.token;
        int op = wanted ? (entry.inEpoll ? EPOLL_CTL_MOD : EPOLL_CTL_ADD) : EPOLL_CTL_DEL;
        if (!wanted && !entry.inEpoll) return;
        if (::epoll_ctl(epollFd_, op, fd, &event) != 0) throwErrno(errno);
        entry.inEpoll = wanted;
    });
    entry.key->setInterest(ops);
}

void SelectorImpl::forget(const DatagramChannel* channel) {
    auto it = entries_.find(channel);
    if (it == entries_.end()) return;
    it->second.key->invalidate();
    byToken_.erase(it->second.token);
    entries_.erase(it);
}

std::shared_ptr<SelectionKey> SelectorImpl::registerChannel(
    const std::shared_ptr<DatagramChannel>& channel, int ops, std::any attachment) {
    checkOps(ops);
    std::lock_guard lock(mutex_);
    if (closed_) throw ClosedSelectorException();
    auto it = entries_.find(channel.get());
    try {
        if (it != entries_.end()) {
            apply(it->second, ops);
            it->second.key->attach(std::move(attachment));
            return it->second.key;
        }
        auto key =
            std::make_shared<SelectionKey>(channel, weak_from_this(), 0, std::move(attachment));
        Entry entry{key, nextToken_++, false};
        apply(entry, ops);
        byToken_.emplace(entry.token, channel.get());
        entries_.emplace(channel.get(), std::move(entry));
        return key;
    } catch (const ClosedChannelException&) {
        forget(channel.get());
        throw;
    }
}

std::shared_ptr<SelectionKey> SelectorImpl::keyFor(const DatagramChannel& channel) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(&channel);
    return it == entries_.end() ? nullptr : it->second.key;
}

void SelectorImpl::changeInterest(SelectionKey& key, int ops) {
    checkOps(ops);
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key.channel().get());
    if (it == entries_.end() || it->second.key.get() != &key) throw CancelledKeyException();
    try {
        apply(it->second, ops);
    } catch (const ClosedChannelException&) {
        forget(key.channel().get());
        throw;
    }
}

void SelectorImpl::cancelKey(SelectionKey& key) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(key.channel().get());
    if (it == entries_.end() || it->second.key.get() != &key) return;
    try {
        apply(it->second, 0);
    } catch (const lang::IOException&) {
        // A closed channel has already left epoll with its descriptor.
    }
    forget(key.channel().get());
}

std::vector<std::shared_ptr<SelectionKey>> SelectorImpl::select(std::stop_token stop) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) throw ClosedSelectorException();
        selecting_ = true;
    }
    std::array<epoll_event, 64> events;
    int count = 0;
    int error = 0;
    {
        // Runs wakeup() on the stopping thread; it must be gone before mutex_ is taken here,
        // as its destruction waits for a callback in progress, which takes mutex_ itself.
        std::stop_callback onStop(stop, [this] { wakeup(); });
        if (!stop.stop_requested()) {
            count = ::epoll_wait(epollFd_, events.data(), static_cast<int>(events.size()), -1);
            if (count < 0) error = errno;
        }
    }
    std::lock_guard lock(mutex_);
    selecting_ = false;
    std::vector<std::shared_ptr<SelectionKey>> ready;
    if (closed_) {
        closeDescriptors();
        return ready;
    }
    if (count < 0) {
        if (error == EINTR) return ready;
        throwErrno(error);
    }
    for (int i = 0; i < count; ++i) {
        const epoll_event& event = events[i];
        if (event.data.u64 == 0) {
            std::uint64_t drained;
            [[maybe_unused]] auto got = ::read(wakeFd_, &drained, sizeof drained);
            continue;
        }
        auto channel = byToken_.find(event.data.u64);
        if (channel == byToken_.end()) continue;  // cancelled while the wait returned
        const auto& key = entries_.at(channel->second).key;
        int interest = key->interestOps();
        int kinds = 0;
        if (event.events & EPOLLIN) kinds |= SelectionKey::OP_READ;
        if (event.events & EPOLLOUT) kinds |= SelectionKey::OP_WRITE;
        // An error or hang-up shows as every watched kind, so that the next operation on the
        // channel reports it.
        if (event.events & (EPOLLERR | EPOLLHUP)) kinds |= interest;
        kinds &= interest;
        if (kinds == 0) continue;
        key->setReady(kinds);
        ready.push_back(key);
    }
    return ready;
}

void SelectorImpl::wakeup() {
    std::lock_guard lock(mutex_);
    if (wakeFd_ < 0) return;
    std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wakeFd_, &one, sizeof one);
}

void SelectorImpl::close() {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    closed_ = true;
    for (auto& [channel, entry] : entries_) {
        entry.key->invalidate();
        if (entry.inEpoll) {
            try {
                entry.key->channel()->withDescriptor(
                    [&](int fd) { ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr); });
            } catch (const lang::IOException&) {
            }
        }
    }
    entries_.clear();
    byToken_.clear();
    if (selecting_) {
        // The waiting thread closes the descriptors when its wait returns.
        std::uint64_t one = 1;
        [[maybe_unused]] auto written = ::write(wakeFd_, &one, sizeof one);
    } else {
        closeDescriptors();
    }
}

bool SelectorImpl::isOpen() const {
    std::lock_guard lock(mutex_);
    return !closed_;
}

void SelectorImpl::closeDescriptors() {
    if (wakeFd_ >= 0) ::close(wakeFd_);
    if (epollFd_ >= 0) ::close(epollFd_);
    wakeFd_ = -1;
    epollFd_ = -1;
}

}  // namespace platform::selector
