// A readiness selector: channels registered with the kinds to watch and an attachment, one wait
// without time limit that lists the ready keys, a wake-up from any thread, and an end of the
// wait when the waiting thread's stop token fires.
#pragma once

#include <any>
#include <memory>
#include <stop_token>
#include <vector>

#include "platform/selector/DatagramChannel.h"
#include "platform/selector/SelectionKey.h"

namespace platform::selector {

class Selector {
  public:
    virtual ~Selector() = default;

    // The system's selector (epoll with an eventfd wake-up); IOException when it cannot open.
    static std::shared_ptr<Selector> open();

    // Registers the channel, or changes its existing key, to watch `ops` with `attachment`.
    // ClosedChannelException when the channel is closed, ClosedSelectorException when the
    // selector is, IllegalArgumentException for kinds a datagram channel does not have.
    virtual std::shared_ptr<SelectionKey> registerChannel(
        const std::shared_ptr<DatagramChannel>& channel, int ops, std::any attachment) = 0;
    // The channel's live key, or nullptr.
    virtual std::shared_ptr<SelectionKey> keyFor(const DatagramChannel& channel) const = 0;
    // Waits until a channel is ready, the selector is woken, or `stop` fires, and lists the
    // ready keys (none when woken or stopped). A wake-up that comes while no wait runs ends
    // the next wait at once. IOException when the wait fails; ClosedSelectorException once
    // closed.
    virtual std::vector<std::shared_ptr<SelectionKey>> select(std::stop_token stop) = 0;
    virtual void wakeup() = 0;
    // Cancels every key; registered channels stay open. Closing twice is harmless.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
};

}  // namespace platform::selector
