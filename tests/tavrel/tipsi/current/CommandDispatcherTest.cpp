#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/lang/Boxed.h"
#include "platform/lang/Exceptions.h"
#include "platform/logging/CaptureHandler.h"
#include "platform/selector/ChannelExceptions.h"
#include "platform/selector/IpAddress.h"
#include "support/tipsi/TipsiDeviceSimulator.h"
#include "tavrel/api/common/tipsi/message/CommandHeader.h"
#include "tavrel/api/common/tipsi/message/ResponseHeader.h"
#include "tavrel/tipsi/current/CommandDispatcherImpl.h"
#include "tavrel/tipsi/util/channels/SelectorOperator.h"

namespace tavrel::tipsi::current {
namespace {

using namespace std::chrono_literals;
using api::common::tipsi::message::CommandHeader;
using api::common::tipsi::message::Message;
using api::common::tipsi::message::MessageHeader;
using api::common::tipsi::message::ResponseHeader;
using platform::logging::Level;
using platform::selector::IpAddress;
using support::tipsi::Answer;
using support::tipsi::Bytes;
using support::tipsi::HostCommand;
using support::tipsi::Outgoing;
using support::tipsi::TipsiDeviceSimulator;

const char* const DISPATCHER_LOGGER = "com.corvanta.tavrel.tipsi.current.CommandDispatcherImpl";

class RecordingReceiver final : public MessageReceiver {
  public:
    struct Delivery {
        std::shared_ptr<const Message> message;
        address::NpapTipsiCommandId commandId;
    };
    void receiveResponse(std::shared_ptr<const Message> message,
                         const address::NpapTipsiCommandId& commandId) override {
        std::lock_guard lock(mutex_);
        deliveries_.push_back({std::move(message), commandId});
        changed_.notify_all();
    }
    void handleTimeout(const address::NpapTipsiCommandId&) override {}
    bool waitFor(std::size_t count, std::chrono::milliseconds timeout = 5000ms) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return deliveries_.size() >= count; });
    }
    std::vector<Delivery> deliveries() {
        std::lock_guard lock(mutex_);
        return deliveries_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Delivery> deliveries_;
};

Message command(Bytes data, std::int8_t cmd = 0x21) {
    return Message(std::make_shared<CommandHeader>(
                       false, MessageHeader::SourceOrDestination::COMPONENT(), true, cmd),
                   platform::lang::ByteArray::of(std::move(data)));
}

Bytes filled(std::size_t n, std::uint8_t seed = 1) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 13);
    return b;
}

// One device (a simulator on its own loopback address) and one dispatcher talking to it.
class CommandDispatcherTest : public ::testing::Test {
  protected:
    void start(const std::string& ip, CommandDispatcherImpl::Limits limits = {},
               std::optional<std::int16_t> firstId = 0x0102) {
        device = std::make_unique<TipsiDeviceSimulator>(ip);
        destination.emplace(*IpAddress::parse(ip), 1);
        selectorOperator = util::channels::SelectorOperator::create();
        selectorOperator->start();
        dispatcher = CommandDispatcherImpl::create(selectorOperator, receiver,
                                                   CommandDispatcherImpl::createChannel(false),
                                                   limits, firstId);
    }
    // The datagram bytes of a printer response to the dispatcher, sent by the device.
    void deviceSends(Bytes bytes, std::uint16_t fromPort = 0) {
        Outgoing out;
        out.bytes = std::move(bytes);
        out.fromPort = fromPort;
        out.to = support::tipsi::Endpoint{"127.0.0.1", dispatcher->localAddress().port()};
        device->send({out});
    }

    std::shared_ptr<RecordingReceiver> receiver = std::make_shared<RecordingReceiver>();
    std::unique_ptr<TipsiDeviceSimulator> device;
    std::optional<address::NpapTipsiInetAddress> destination;
    std::shared_ptr<util::channels::SelectorOperator> selectorOperator;
    std::shared_ptr<CommandDispatcherImpl> dispatcher;
};

TEST_F(CommandDispatcherTest, EmptyCommandIsOneThirteenByteDatagram) {
    start("127.0.93.1");
    auto sent = dispatcher->dispatchCommand(*destination, command({}, 0x35), 1000);
    EXPECT_EQ(sent.commandId.getCommandId(), 0x0102);
    EXPECT_EQ(sent.commandId.getAddress(), *destination);
    ASSERT_TRUE(device->waitForCommands(1));
    auto got = device->commands()[0];
    ASSERT_EQ(got.datagrams.size(), 1u);
    EXPECT_EQ(got.datagrams[0], (Bytes{0x01, 0x00, 0x40, 0x31, 0x00, 0x00, 0x01, 0x02, 0xA5, 0x00,
                                       0x02, 0x50, 0x35}));
    EXPECT_EQ(got.source.ip, "127.0.0.1");
    EXPECT_EQ(got.source.port, dispatcher->localAddress().port());
    sent.collection->cancel();
}

TEST_F(CommandDispatcherTest, CounterWrapsAndTravelsSignExtended) {
    start("127.0.93.2", {}, 32767);
    auto first = dispatcher->dispatchCommand(*destination, command({1}), 1000);
    auto second = dispatcher->dispatchCommand(*destination, command({2}), 1000);
    EXPECT_EQ(first.commandId.getCommandId(), 32767);
    EXPECT_EQ(second.commandId.getCommandId(), -32768);
    ASSERT_TRUE(device->waitForCommands(2));
    auto commands = device->commands();
    EXPECT_EQ(Bytes(commands[0].datagrams[0].begin() + 4, commands[0].datagrams[0].begin() + 8),
              (Bytes{0x00, 0x00, 0x7F, 0xFF}));
    EXPECT_EQ(Bytes(commands[1].datagrams[0].begin() + 4, commands[1].datagrams[0].begin() + 8),
              (Bytes{0xFF, 0xFF, 0x80, 0x00}));
}

TEST_F(CommandDispatcherTest, LongCommandGoesOutInOrderedPackets) {
    start("127.0.93.3");
    const Bytes data = filled(1200);
    dispatcher->dispatchCommand(*destination, command(data), 1000);
    ASSERT_TRUE(device->waitForCommands(1));
    auto got = device->commands()[0];
    EXPECT_EQ(got.packets, 3);
    EXPECT_EQ(got.data, data);
    ASSERT_EQ(got.datagrams.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(got.datagrams[i][11], i < 2 ? 0x70 : 0x50) << i;
        EXPECT_EQ(got.datagrams[i].size(), 13u + (i < 2 ? 507 : 186));
    }
    EXPECT_EQ(dispatcher->queuedDatagrams(), 0u);
}

TEST_F(CommandDispatcherTest, AcknowledgesEveryResponseAndReassemblesOutOfOrder) {
    start("127.0.93.4");
    device->setHandler([](const HostCommand& c) {
        Answer a;
        a.flags = 0x41;  // component, printer still OK
        a.commandOrLu = 5;
        a.data = filled(1100, 7);
        a.firstPacketId = 200;
        auto parts = support::tipsi::answer(c, a);  // packets 0, 1, 2
        return std::vector<Outgoing>{parts[1], parts[2], parts[0]};
    });
    auto sent = dispatcher->dispatchCommand(*destination, command({9}), 1000);
    ASSERT_TRUE(receiver->waitFor(1));
    auto delivery = receiver->deliveries()[0];
    EXPECT_EQ(delivery.commandId, sent.commandId);
    EXPECT_EQ(delivery.message->getData()->bytes(), filled(1100, 7));
    auto header = delivery.message->getHeaderAs<ResponseHeader>();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->getPrinterStatus(), ResponseHeader::PrinterStatus::PRINTER_IS_STILL_OK());
    EXPECT_EQ(header->getCommandOrLu(), 5);
    // Three acknowledgements, in arrival order, to the port the responses came from.
    ASSERT_TRUE(device->waitForAcknowledgements(3));
    auto acks = device->acknowledgements();
    ASSERT_EQ(acks.size(), 3u);
    const std::uint8_t ids[] = {201, 202, 200};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(acks[i].bytes, (Bytes{0x01, 0x03, 0x40, 0x31, 0x00, ids[i]}));
        EXPECT_EQ(acks[i].atPort, 9300);
    }
    EXPECT_EQ(dispatcher->openCollections(), 0u);
}

TEST_F(CommandDispatcherTest, DeliversOnlyWhatMatchesAnAwaitedCommand) {
    start("127.0.93.5");
    platform::logging::LogCapture log(DISPATCHER_LOGGER);
    auto sent = dispatcher->dispatchCommand(*destination, command({1}), 1000);
    const std::int32_t tx = sent.commandId.getCommandId();
    const Bytes data = {0xAB};
    // From another port of the device: acknowledged there, reassembled, never a match.
    deviceSends(support::tipsi::responseDatagram(tx, 1, 0, 0x40, 0, data), 9301);
    // Another transaction id and another printer number.
    deviceSends(support::tipsi::responseDatagram(tx + 1, 2, 0, 0x40, 0, data));
    deviceSends(support::tipsi::responseDatagram(tx, 3, 0, 0x40, 0, data, '2'));
    // A host command (operation 0) from the device: not collected, not acknowledged.
    deviceSends({0x01, 0x00, 0x40, 0x31, 0, 0, 0, 0, 0xA5, 0x00, 0x02, 0x40, 0x00});
    // A valid header with a packet that does not start with A5: acknowledged, then logged.
    deviceSends({0x01, 0x01, 0x40, 0x31, 0x00, 0x04, 0, 0, 0, 0, 0x01, 0x02, 0x5A, 0, 2, 0, 0});
    // Garbage: logged, no acknowledgement.
    deviceSends({0x02, 0x01, 0x40, 0x31});
    deviceSends({0x01, 0x01, 0x40, 0x31, 0x00});
    ASSERT_TRUE(device->waitForAcknowledgements(4));
    ASSERT_TRUE(device->waitUntil([&] { return log.entries().size() >= 4; }));
    // Then the real answer still comes through: the thread went on.
    deviceSends(support::tipsi::responseDatagram(tx, 9, 0, 0x40, 0, data));
    ASSERT_TRUE(receiver->waitFor(1));
    std::this_thread::sleep_for(50ms);
    ASSERT_EQ(receiver->deliveries().size(), 1u);
    EXPECT_EQ(receiver->deliveries()[0].commandId, sent.commandId);

    // Acknowledged to where each came from; the device records its ports in any order.
    std::map<std::pair<std::uint16_t, Bytes>, int> acks;
    for (const auto& ack : device->acknowledgements()) ++acks[{ack.atPort, ack.bytes}];
    EXPECT_EQ(acks, (std::map<std::pair<std::uint16_t, Bytes>, int>{
                        {{9301, {0x01, 0x03, 0x40, 0x31, 0x00, 0x01}}, 1},
                        {{9300, {0x01, 0x03, 0x40, 0x31, 0x00, 0x02}}, 1},
                        {{9300, {0x01, 0x03, 0x40, 0x32, 0x00, 0x03}}, 1},
                        {{9300, {0x01, 0x03, 0x40, 0x31, 0x00, 0x04}}, 1},
                        {{9300, {0x01, 0x03, 0x40, 0x31, 0x00, 0x09}}, 1},
                    }));

    std::vector<std::string> lines;
    for (const auto& e : log.entries())
        if (e.level == Level::SEVERE) lines.push_back(e.message);
    EXPECT_EQ(lines,
              (std::vector<std::string>{"", "Invalid encapsulation packet header byte.", ""}));
    EXPECT_TRUE(log.contains(Level::FINE, "Host command datagram from 127.0.93.5:9300 ignored"));
    for (const auto& e : log.entries())
        if (e.level == Level::SEVERE) {
            EXPECT_TRUE(e.failure.has_value());
        }
}

TEST_F(CommandDispatcherTest, CancelledCollectionDropsItsAnswer) {
    start("127.0.93.6");
    auto sent = dispatcher->dispatchCommand(*destination, command({1}), 1000);
    EXPECT_EQ(dispatcher->openCollections(), 1u);
    sent.collection->cancel();
    EXPECT_EQ(dispatcher->openCollections(), 0u);
    deviceSends(
        support::tipsi::responseDatagram(sent.commandId.getCommandId(), 1, 0, 0x40, 0, Bytes{1}));
    ASSERT_TRUE(device->waitForAcknowledgements(1)) << "still acknowledged";
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(receiver->deliveries().empty());
}

TEST_F(CommandDispatcherTest, ReassemblyStaysBoundedUnderAFlood) {
    CommandDispatcherImpl::Limits limits;
    limits.maxMessageLength = 64 * 1024;
    start("127.0.93.7", limits);
    platform::logging::LogCapture log(
        "com.corvanta.tavrel.tipsi.current.packet.UnsortedPacketsCollector");
    auto sent = dispatcher->dispatchCommand(*destination, command({1}), 1000);
    const std::int32_t tx = sent.commandId.getCommandId();
    // Gapped packets (no part 0 ever) of 1000 bytes each: past the cap the collection goes.
    std::vector<Outgoing> flood;
    for (std::uint16_t sequence = 1; sequence <= 200; ++sequence) {
        Outgoing out;
        out.bytes = support::tipsi::responseDatagram(tx, static_cast<std::int16_t>(sequence),
                                                     sequence, 0x60, 0, filled(1000));
        out.to = support::tipsi::Endpoint{"127.0.0.1", dispatcher->localAddress().port()};
        flood.push_back(std::move(out));
    }
    device->send(flood);
    const std::string dropped =
        "Answer of 127.0.93.7:9300/1#258 dropped: more than 65,536 bytes of data";
    ASSERT_TRUE(device->waitUntil([&] { return log.contains(Level::WARNING, dropped); }));
    EXPECT_EQ(dispatcher->openCollections(), 0u);
    EXPECT_EQ(log.entries().size(), 1u) << "what follows finds no collection";
    sent.collection->cancel();
}

TEST_F(CommandDispatcherTest, FullQueueRefusesAWholeCommand) {
    CommandDispatcherImpl::Limits limits;
    limits.maxQueuedDatagrams = 2;
    start("127.0.93.8", limits);
    selectorOperator->interruptAndJoin();  // nothing drains the queue now
    try {
        dispatcher->dispatchCommand(*destination, command(filled(1100)), 1000);
        ADD_FAILURE();
    } catch (const platform::lang::IllegalStateException& e) {
        EXPECT_STREQ(e.what(), "Send queue is full");
    }
    EXPECT_EQ(dispatcher->queuedDatagrams(), 0u);
    EXPECT_EQ(dispatcher->openCollections(), 0u);
    // With the thread gone, registering write interest fails and nothing stays queued.
    EXPECT_THROW(dispatcher->dispatchCommand(*destination, command({1}), 1000),
                 platform::selector::ClosedSelectorException);
    EXPECT_EQ(dispatcher->queuedDatagrams(), 0u);
    EXPECT_EQ(dispatcher->openCollections(), 0u);
    EXPECT_FALSE(dispatcher->isOperational());
}

TEST_F(CommandDispatcherTest, FailingSendIsRetriedABoundedNumberOfTimes) {
    start("127.0.93.9");
    platform::logging::LogCapture log(DISPATCHER_LOGGER);
    // Port 0 cannot be sent to: every attempt fails. The command behind it still goes out.
    address::NpapTipsiInetAddress nowhere(
        platform::selector::SocketAddress(*IpAddress::parse("127.0.93.9"), 0), 1);
    dispatcher->dispatchCommand(nowhere, command(filled(600)), 1000);
    dispatcher->dispatchCommand(*destination, command({7}), 1000);
    ASSERT_TRUE(device->waitForCommands(1));
    ASSERT_TRUE(device->waitUntil([&] { return dispatcher->queuedDatagrams() == 0; }));
    EXPECT_EQ(device->commands()[0].data, Bytes{7});
    std::vector<std::string> severe;
    for (const auto& e : log.entries())
        if (e.level == Level::SEVERE) severe.push_back(e.message);
    ASSERT_EQ(severe.size(), 4u) << "three failed sends, then the drop";
    EXPECT_EQ(severe[0], "Invalid argument");
    EXPECT_EQ(severe[3], "Datagram to 127.0.93.9:0 dropped after 3 failed sends");
}

TEST_F(CommandDispatcherTest, ShutdownStopsTheThreadAndKeepsTheSocket) {
    start("127.0.93.10");
    EXPECT_TRUE(dispatcher->isOperational());
    dispatcher->shutdown();
    EXPECT_FALSE(dispatcher->isOperational());
    EXPECT_NO_THROW(dispatcher->localAddress()) << "the socket stays open";
    dispatcher->closeChannel();
    EXPECT_THROW(dispatcher->localAddress(), platform::selector::ClosedChannelException);
}

TEST(CommandDispatcherDefaults, AreTheProtocolsValues) {
    EXPECT_EQ(CommandDispatcherImpl::maxIncomingPacketSize, 2048);
    EXPECT_EQ(CommandDispatcherImpl::maxOutgoingPacketSize, 512);
    CommandDispatcherImpl::Limits limits;
    EXPECT_EQ(limits.maxMessageLength, 4u * 1024 * 1024);
    EXPECT_EQ(limits.maxSendAttempts, 3);
    EXPECT_EQ(limits.maxQueuedDatagrams, 16384u);
}

}  // namespace
}  // namespace tavrel::tipsi::current
