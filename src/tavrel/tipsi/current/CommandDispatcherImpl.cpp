#include "tavrel/tipsi/current/CommandDispatcherImpl.h"

#include <random>
#include <string>
#include <utility>

#include "platform/lang/ByteBuffer.h"
#include "platform/lang/Cancellation.h"
#include "platform/lang/Exceptions.h"
#include "platform/logging/Logger.h"
#include "tavrel/tipsi/current/npap/NpapEncapsulationHeaderReader.h"
#include "tavrel/tipsi/current/npap/NpapHostCommandEncapsulationHeader.h"
#include "tavrel/tipsi/current/npap/NpapPrinterResponseAcknowledgementEncapsulationHeader.h"
#include "tavrel/tipsi/current/npap/NpapPrinterResponseEncapsulationHeader.h"
#include "tavrel/tipsi/current/packet/MessageSplitter.h"
#include "tavrel/tipsi/current/packet/Packet.h"

namespace tavrel::tipsi::current {

namespace lang = platform::lang;
using platform::logging::Level;
using platform::selector::SelectionKey;

namespace {

platform::logging::Logger& LOGGER() {
    static auto& logger = platform::logging::Logger::getLogger(
        "com.corvanta.tavrel.tipsi.current.CommandDispatcherImpl");
    return logger;
}

// A failure's own text: empty for failures that carry none.
std::string messageOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const lang::Throwable& t) {
        return t.getMessage().value_or("");
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "";
    }
}

std::int16_t randomCommandId() {
    std::random_device source;
    return static_cast<std::int16_t>(source() & 0xFFFF);
}

}  // namespace

class CommandDispatcherImpl::DispatcherSelectHandler final
    : public util::channels::SelectorOperator::SelectHandler {
  public:
    explicit DispatcherSelectHandler(CommandDispatcherImpl& dispatcher) : dispatcher_(dispatcher) {}
    void handle(SelectionKey& key) override { dispatcher_.handle(key); }

  private:
    // The dispatcher stops the thread before it goes, so it outlives every call.
    CommandDispatcherImpl& dispatcher_;
};

std::shared_ptr<CommandDispatcherImpl> CommandDispatcherImpl::create(
    std::shared_ptr<util::channels::SelectorOperator> selectorOperator,
    std::shared_ptr<MessageReceiver> messageReceiver,
    std::shared_ptr<platform::selector::DatagramChannel> channel, Limits limits,
    std::optional<std::int16_t> firstCommandId) {
    std::shared_ptr<CommandDispatcherImpl> dispatcher(new CommandDispatcherImpl(
        std::move(selectorOperator), std::move(messageReceiver), std::move(channel), limits,
        firstCommandId.value_or(randomCommandId())));
    // From here on the selector thread may call the handler: everything it uses exists.
    dispatcher->readRegistration_ = dispatcher->selectorOperator_->registerChannel(
        dispatcher->channel_, SelectionKey::OP_READ, dispatcher->selectHandler_);
    return dispatcher;
}

CommandDispatcherImpl::CommandDispatcherImpl(
    std::shared_ptr<util::channels::SelectorOperator> selectorOperator,
    std::shared_ptr<MessageReceiver> messageReceiver,
    std::shared_ptr<platform::selector::DatagramChannel> channel, Limits limits,
    std::int16_t firstCommandId)
    : selectorOperator_(std::move(selectorOperator)),
      messageReceiver_(std::move(messageReceiver)),
      channel_(std::move(channel)),
      limits_(limits),
      selectHandler_(std::make_shared<DispatcherSelectHandler>(*this)),
      unsortedPacketsCollector_(limits.maxMessageLength),
      commandsEnumerator_(firstCommandId) {}

CommandDispatcherImpl::~CommandDispatcherImpl() {
    stopThread();
    channel_->close();
}

std::shared_ptr<platform::selector::DatagramChannel> CommandDispatcherImpl::createChannel(
    bool useDefaultPort) {
    auto channel = platform::selector::DatagramChannel::open();
    channel->bindAny(useDefaultPort ? address::NpapTipsiInetAddress::PORT : 0);
    return channel;
}

void CommandDispatcherImpl::stopThread() {
    // Not to be cut short by the caller's cancellation: the handler must not outlive us.
    lang::CancellationScope uninterruptible{std::stop_token{}};
    selectorOperator_->interruptAndJoin();
}

void CommandDispatcherImpl::shutdown() {
    try {
        selectorOperator_->interruptAndJoin();
    } catch (const lang::InterruptedException&) {
        // The caller's task stays cancelled; the thread ends on its own.
        LOGGER().log(Level::SEVERE, messageOf(std::current_exception()), std::current_exception());
    }
}

bool CommandDispatcherImpl::isOperational() const {
    return selectorOperator_->isAlive() && channel_->isOpen();
}

void CommandDispatcherImpl::closeChannel() {
    channel_->close();
}

std::size_t CommandDispatcherImpl::queuedDatagrams() const {
    std::lock_guard lock(sendQueueMutex_);
    return sendQueue_.size();
}

DispatchedCommand CommandDispatcherImpl::dispatchCommand(
    const address::NpapTipsiInetAddress& destination,
    const api::common::tipsi::message::Message& command, std::int64_t /*timeout*/) {
    auto packets = packet::MessageSplitter::split(command, maxOutgoingPacketSize);
    std::lock_guard dispatchLock(dispatchMutex_);
    const std::int16_t id = commandsEnumerator_;
    const npap::NpapHostCommandEncapsulationHeader header(destination.getPrinterNumber(), id);
    std::vector<std::vector<std::uint8_t>> datagrams;
    datagrams.reserve(packets.size());
    for (const auto& p : packets) {
        auto datagram = lang::ByteBuffer::allocate(static_cast<std::size_t>(p.getLength()) + 8);
        header.writeFirstFourBytes(datagram);
        header.writeAdditionalParameters(datagram);
        p.write(datagram);
        datagrams.push_back(datagram.takeArray());
    }
    address::NpapTipsiCommandId commandId(destination, id);
    // Collecting starts before anything is sent, so that no early answer is missed.
    auto collection = unsortedPacketsCollector_.startCollecting(commandId);
    try {
        // All of a command's datagrams enter the queue at once: the selector thread never
        // sees half a command, so a datagram it gives up can take the rest of its command.
        std::lock_guard lock(sendQueueMutex_);
        if (sendQueue_.size() + datagrams.size() > limits_.maxQueuedDatagrams)
            throw lang::IllegalStateException("Send queue is full");
        std::vector<std::shared_ptr<util::Registration>> writeRegistrations;
        writeRegistrations.reserve(datagrams.size());
        try {
            for (std::size_t i = 0; i < datagrams.size(); ++i)
                writeRegistrations.push_back(selectorOperator_->registerChannel(
                    channel_, SelectionKey::OP_WRITE, selectHandler_));
        } catch (...) {
            for (auto& registration : writeRegistrations) registration->cancel();
            throw;
        }
        for (std::size_t i = 0; i < datagrams.size(); ++i)
            sendQueue_.push_back({std::move(writeRegistrations[i]), commandId,
                                  std::move(datagrams[i]), destination.getInetSocketAddress()});
    } catch (...) {
        collection->cancel();
        throw;
    }
    commandsEnumerator_ = static_cast<std::int16_t>(static_cast<std::uint16_t>(id) + 1);
    return {commandId, collection};
}

void CommandDispatcherImpl::dropQueued(const address::NpapTipsiCommandId& commandId) {
    for (auto it = sendQueue_.begin(); it != sendQueue_.end();) {
        if (it->commandId == commandId) {
            it->writeRegistration->cancel();
            it = sendQueue_.erase(it);
        } else {
            ++it;
        }
    }
}

void CommandDispatcherImpl::handle(SelectionKey& key) {
    if (key.isReadable()) readIncomingPacket();
    if (key.isWritable()) sendNext();
}

void CommandDispatcherImpl::sendNext() {
    std::lock_guard lock(sendQueueMutex_);
    if (sendQueue_.empty()) return;
    SendQueueEntry& entry = sendQueue_.front();
    try {
        // A datagram the socket does not take is dropped like a sent one: no retransmission.
        channel_->send(entry.data, entry.destination);
    } catch (const lang::IOException&) {
        LOGGER().log(Level::SEVERE, messageOf(std::current_exception()), std::current_exception());
        if (++entry.failedSends < limits_.maxSendAttempts) return;
        LOGGER().log(Level::SEVERE, "Datagram to {0} dropped after {1} failed sends",
                     entry.destination.toString(), entry.failedSends);
        if (entry.commandId) {
            // The rest of its command would reach the printer as a different command.
            const auto commandId = *entry.commandId;
            dropQueued(commandId);
        } else {
            entry.writeRegistration->cancel();
            sendQueue_.pop_front();
        }
        return;
    }
    auto registration = std::move(entry.writeRegistration);
    sendQueue_.pop_front();
    registration->cancel();
}

void CommandDispatcherImpl::enqueue(SendQueueEntry entry) {
    std::lock_guard lock(sendQueueMutex_);
    if (sendQueue_.size() >= limits_.maxQueuedDatagrams)
        throw lang::IllegalStateException("Send queue is full");
    entry.writeRegistration =
        selectorOperator_->registerChannel(channel_, SelectionKey::OP_WRITE, selectHandler_);
    sendQueue_.push_back(std::move(entry));
}

void CommandDispatcherImpl::readIncomingPacket() {
    auto buffer = lang::ByteBuffer::allocate(static_cast<std::size_t>(maxIncomingPacketSize));
    try {
        auto received = channel_->receive(buffer.array());
        // Nothing waiting after all leaves the buffer empty, and reading it fails below.
        buffer.limit(received ? received->length : 0);
        const auto header = npap::NpapEncapsulationHeaderReader::readHeader(buffer);
        switch (header->getOperationCode()) {
            case npap::NpapEncapsulationHeader::PRINTER_RESPONSE_OPERATION_CODE: {
                const auto& response =
                    static_cast<const npap::NpapPrinterResponseEncapsulationHeader&>(*header);
                try {
                    const npap::NpapPrinterResponseAcknowledgementEncapsulationHeader ack(
                        response.getPrinterId(), response.getEncapsulationPacketId());
                    auto bytes = lang::ByteBuffer::allocate(6);
                    ack.writeFirstFourBytes(bytes);
                    ack.writeAdditionalParameters(bytes);
                    enqueue({nullptr, std::nullopt, bytes.takeArray(), received->source});
                } catch (...) {
                    LOGGER().log(Level::FINE, messageOf(std::current_exception()),
                                 std::current_exception());
                }
                const address::NpapTipsiCommandId commandId(
                    address::NpapTipsiInetAddress(received->source, response.getPrinterId()),
                    static_cast<std::int32_t>(response.getTransactionId()));
                auto answer = unsortedPacketsCollector_.handlePartialMessage(
                    commandId, packet::Packet::readResponsePacket(buffer),
                    static_cast<std::int16_t>(response.getEncapsulationPacketSequenceNumber()));
                if (answer) messageReceiver_->receiveResponse(std::move(answer), commandId);
                break;
            }
            case npap::NpapEncapsulationHeader::HOST_COMMAND_OPERATION_CODE:
                // A printer never sends these, and collecting them would let any host grow
                // our memory.
                LOGGER().log(Level::FINE, "Host command datagram from {0} ignored",
                             received->source.toString());
                break;
            default:  // an acknowledgement addressed to us
                break;
        }
    } catch (...) {
        LOGGER().log(Level::SEVERE, messageOf(std::current_exception()), std::current_exception());
    }
}

}  // namespace tavrel::tipsi::current
