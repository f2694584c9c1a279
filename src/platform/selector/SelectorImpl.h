// The system's selector: epoll watches the channels, an eventfd carries wake-ups.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/selector/Selector.h"

namespace platform::selector {

class SelectorImpl final : public Selector,
                           public SelectionKey::Owner,
                           public std::enable_shared_from_this<SelectorImpl> {
  public:
    static std::shared_ptr<SelectorImpl> create();
    ~SelectorImpl() override;

    std::shared_ptr<SelectionKey> registerChannel(const std::shared_ptr<DatagramChannel>& channel,
                                                  int ops, std::any attachment) override;
    std::shared_ptr<SelectionKey> keyFor(const DatagramChannel& channel) const override;
    std::vector<std::shared_ptr<SelectionKey>> select(std::stop_token stop) override;
    void wakeup() override;
    void close() override;
    bool isOpen() const override;

    void changeInterest(SelectionKey& key, int ops) override;
    void cancelKey(SelectionKey& key) override;

  private:
    struct Entry {
        std::shared_ptr<SelectionKey> key;
        std::uint64_t token;  // epoll's data for this channel; 0 is the wake-up
        bool inEpoll;         // a key watching nothing is kept out of epoll
    };

    SelectorImpl(int epollFd, int wakeFd) : epollFd_(epollFd), wakeFd_(wakeFd) {}
    static void checkOps(int ops);
    // Brings epoll in line with the entry's wanted kinds. Caller holds mutex_.
    void apply(Entry& entry, int ops);
    void forget(const DatagramChannel* channel);
    void closeDescriptors();

    // Guards the tables, the flags and the descriptors' lifetime; never held while waiting.
    // Lock order: this mutex, then a channel's own.
    mutable std::mutex mutex_;
    int epollFd_;
    int wakeFd_;
    bool closed_ = false;
    bool selecting_ = false;
    std::uint64_t nextToken_ = 1;
    std::unordered_map<const DatagramChannel*, Entry> entries_;
    std::unordered_map<std::uint64_t, const DatagramChannel*> byToken_;
};

}  // namespace platform::selector
