// A channel's entry in a selector: the readiness kinds it is watched for, the kinds found ready
// by the last wait that listed it, and one attachment.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/selector/DatagramChannel.h"

namespace platform::selector {

class SelectionKey {
  public:
    // Readiness kinds, combined by OR.
    static constexpr int OP_READ = 1;
    static constexpr int OP_WRITE = 4;
    static constexpr int OP_CONNECT = 8;
    static constexpr int OP_ACCEPT = 16;

    // What a key needs of the selector that made it.
    class Owner {
      public:
        virtual ~Owner() = default;
        virtual void changeInterest(SelectionKey& key, int ops) = 0;
        virtual void cancelKey(SelectionKey& key) = 0;
    };

    SelectionKey(std::shared_ptr<DatagramChannel> channel, std::weak_ptr<Owner> owner, int ops,
                 std::any attachment)
        : channel_(std::move(channel)),
          owner_(std::move(owner)),
          interestOps_(ops),
          attachment_(std::move(attachment)) {}
    SelectionKey(const SelectionKey&) = delete;
    SelectionKey& operator=(const SelectionKey&) = delete;

    const std::shared_ptr<DatagramChannel>& channel() const noexcept { return channel_; }
    int interestOps() const noexcept { return interestOps_.load(); }
    // Changes the watched kinds; CancelledKeyException once the key is cancelled,
    // ClosedChannelException when the channel has been closed.
    void interestOps(int ops);
    int readyOps() const noexcept { return readyOps_.load(); }
    bool isReadable() const noexcept { return (readyOps() & OP_READ) != 0; }
    bool isWritable() const noexcept { return (readyOps() & OP_WRITE) != 0; }
    // False once cancelled or its selector closed.
    bool isValid() const noexcept { return valid_.load(); }
    void cancel();

    std::any attachment() const;
    void attach(std::any attachment);

    // For the selector that owns the key.
    void setInterest(int ops) noexcept { interestOps_.store(ops); }
    void setReady(int ops) noexcept { readyOps_.store(ops); }
    void invalidate() noexcept { valid_.store(false); }

  private:
    const std::shared_ptr<DatagramChannel> channel_;
    const std::weak_ptr<Owner> owner_;
    std::atomic<int> interestOps_;
    std::atomic<int> readyOps_{0};
    std::atomic<bool> valid_{true};
    mutable std::mutex attachmentMutex_;
    std::any attachment_;
};

}  // namespace platform::selector
