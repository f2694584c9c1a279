// The command dispatcher over one UDP socket on a free local port and one selector thread,
// which does every send and receive: it sends the queued datagrams one per write readiness,
// acknowledges every printer-response datagram to where it came from, reassembles answers and
// hands each completed one to the receiver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/selector/DatagramChannel.h"
#include "platform/selector/SelectionKey.h"
#include "platform/selector/SocketAddress.h"
#include "tavrel/tipsi/current/CommandDispatcher.h"
#include "tavrel/tipsi/current/MessageReceiver.h"
#include "tavrel/tipsi/current/packet/UnsortedPacketsCollector.h"
#include "tavrel/tipsi/util/channels/SelectorOperator.h"

namespace tavrel::tipsi::current {

// The bounds of a dispatcher's queue and reassembly.
struct DispatcherLimits {
    // Datagrams waiting to be sent; a command that does not fit is refused whole.
    std::size_t maxQueuedDatagrams = 16384;
    // Sends of one datagram before it is given up.
    int maxSendAttempts = 3;
    // Data bytes of one answer.
    std::size_t maxMessageLength = packet::UnsortedPacketsCollector::MAX_MESSAGE_LENGTH;
};

class CommandDispatcherImpl final : public CommandDispatcher {
  public:
    // Bytes of receive buffer per datagram; what is beyond is lost.
    static constexpr std::int16_t maxIncomingPacketSize = 2048;
    // The largest TIPSI packet sent: 507 data bytes.
    static constexpr std::int16_t maxOutgoingPacketSize = 512;

    using Limits = DispatcherLimits;

    // Registers the channel for reading with the operator, whose thread should already run.
    // `firstCommandId` replaces the random start of the command counter (for tests).
    static std::shared_ptr<CommandDispatcherImpl> create(
        std::shared_ptr<util::channels::SelectorOperator> selectorOperator,
        std::shared_ptr<MessageReceiver> messageReceiver,
        std::shared_ptr<platform::selector::DatagramChannel> channel, Limits limits = {},
        std::optional<std::int16_t> firstCommandId = {});
    // A UDP socket bound to the wildcard address and port 9300 when `useDefaultPort`, else to
    // a free port the system picks.
    static std::shared_ptr<platform::selector::DatagramChannel> createChannel(bool useDefaultPort);

    // Stops the thread and closes the socket.
    ~CommandDispatcherImpl() override;

    void shutdown() override;
    DispatchedCommand dispatchCommand(const address::NpapTipsiInetAddress& destination,
                                      const api::common::tipsi::message::Message& command,
                                      std::int64_t timeout) override;
    bool isOperational() const override;
    void closeChannel() override;

    platform::selector::SocketAddress localAddress() const { return channel_->localAddress(); }
    // Open answer collections and datagrams waiting to be sent.
    std::size_t openCollections() const { return unsortedPacketsCollector_.collections(); }
    std::size_t queuedDatagrams() const;

  private:
    class DispatcherSelectHandler;
    struct SendQueueEntry {
        std::shared_ptr<util::Registration> writeRegistration;
        // The command the datagram belongs to; none for an acknowledgement.
        std::optional<address::NpapTipsiCommandId> commandId;
        std::vector<std::uint8_t> data;
        platform::selector::SocketAddress destination;
        int failedSends = 0;
    };

    CommandDispatcherImpl(std::shared_ptr<util::channels::SelectorOperator> selectorOperator,
                          std::shared_ptr<MessageReceiver> messageReceiver,
                          std::shared_ptr<platform::selector::DatagramChannel> channel,
                          Limits limits, std::int16_t firstCommandId);
    void handle(platform::selector::SelectionKey& key);
    void readIncomingPacket();
    void sendNext();
    void enqueue(SendQueueEntry entry);                             // throws when the queue is full
    void dropQueued(const address::NpapTipsiCommandId& commandId);  // caller holds the lock
    void stopThread();

    const std::shared_ptr<util::channels::SelectorOperator> selectorOperator_;
    const std::shared_ptr<MessageReceiver> messageReceiver_;
    const std::shared_ptr<platform::selector::DatagramChannel> channel_;
    const Limits limits_;
    const std::shared_ptr<DispatcherSelectHandler> selectHandler_;
    packet::UnsortedPacketsCollector unsortedPacketsCollector_;
    std::shared_ptr<util::Registration> readRegistration_;

    // Lock order: dispatchMutex_, then the collector's lock or the send-queue lock, then the
    // selector operator's lock; the selector thread takes the send-queue lock, then the
    // operator's, or the collector's lock alone.
    std::mutex dispatchMutex_;
    std::int16_t commandsEnumerator_;  // guarded by dispatchMutex_; wraps 32767 -> -32768

    mutable std::mutex sendQueueMutex_;
    std::deque<SendQueueEntry> sendQueue_;
};

}  // namespace tavrel::tipsi::current
