#include <gtest/gtest.h>

#include <vector>

#include "platform/logging/CaptureHandler.h"
#include "tavrel/api/common/tipsi/message/CommandHeader.h"
#include "tavrel/api/common/tipsi/message/ResponseHeader.h"
#include "tavrel/tipsi/current/packet/CommandPacketHeader.h"
#include "tavrel/tipsi/current/packet/PacketsCollector.h"
#include "tavrel/tipsi/current/packet/ResponsePacketHeader.h"
#include "tavrel/tipsi/current/packet/UnsortedMessageBuilder.h"
#include "tavrel/tipsi/current/packet/UnsortedPacketsCollector.h"

namespace tavrel::tipsi::current::packet {
namespace {

using address::NpapTipsiCommandId;
using address::NpapTipsiInetAddress;
using platform::logging::Level;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint8_t MORE = 0x60;  // source component, continue
constexpr std::uint8_t LAST = 0x40;

Packet part(std::uint8_t flags, Bytes data) {
    auto header = std::make_shared<ResponsePacketHeader>(static_cast<std::int8_t>(flags), 1,
                                                         static_cast<std::int16_t>(data.size()));
    return Packet(header, std::move(data));
}

NpapTipsiCommandId idOf(int command, const char* ip = "127.0.0.2") {
    return NpapTipsiCommandId(NpapTipsiInetAddress(*platform::selector::IpAddress::parse(ip), 1),
                              command);
}

TEST(UnsortedMessageBuilder, UsesPartsInSequenceOrder) {
    struct Step {
        std::int16_t sequence;
        std::uint8_t flags;
        Bytes data;
        Bytes expected;  // empty: no message yet
    };
    const std::vector<std::vector<Step>> scenarios = {
        // 2, 0, 1 with only 2 last: nothing, nothing, then 0+1+2.
        {{2, LAST, {3}, {}}, {0, MORE, {1}, {}}, {1, MORE, {2}, {1, 2, 3}}},
        // A repeat of a used part is dropped; a repeat of a waiting part too.
        {{0, MORE, {1}, {}},
         {0, MORE, {9}, {}},
         {2, LAST, {3}, {}},
         {2, LAST, {8}, {}},
         {1, MORE, {2}, {1, 2, 3}}},
        // 0x8000 and above on the wire are negative: always dropped.
        {{0, MORE, {1}, {}},
         {static_cast<std::int16_t>(0x8000), LAST, {7}, {}},
         {-1, LAST, {7}, {}},
         {1, LAST, {2}, {1, 2}}},
        // Part 0 without the continue bit ends the message at once; queued 1 and 2 are unused.
        {{1, MORE, {2}, {}}, {2, LAST, {3}, {}}, {0, LAST, {1}, {1}}},
    };
    for (std::size_t s = 0; s < scenarios.size(); ++s) {
        UnsortedMessageBuilder builder;
        for (const auto& step : scenarios[s]) {
            auto message = builder.put(step.sequence, part(step.flags, step.data));
            if (step.expected.empty()) {
                EXPECT_EQ(message, nullptr) << "scenario " << s << " part " << step.sequence;
            } else {
                ASSERT_NE(message, nullptr) << "scenario " << s;
                EXPECT_EQ(message->getData()->bytes(), step.expected) << "scenario " << s;
            }
        }
    }
}

TEST(UnsortedMessageBuilder, CountsHeldBytes) {
    UnsortedMessageBuilder builder;
    builder.put(0, part(MORE, Bytes(10)));
    builder.put(5, part(MORE, Bytes(7)));
    builder.put(5, part(MORE, Bytes(7)));  // a repeat is not kept
    builder.put(-3, part(MORE, Bytes(7)));
    EXPECT_EQ(builder.heldLength(), 17u);
}

TEST(UnsortedMessageBuilder, GappedEmptyPartsCannotPileUp) {
    // Empty packets hold no data, so the byte cap does not see them; their count is bounded by
    // the 32767 positive sequence numbers, however often they come.
    UnsortedMessageBuilder builder;
    for (int round = 0; round < 3; ++round) {
        for (int sequence = -32768; sequence <= 32767; ++sequence) {
            if (sequence == 0) continue;
            EXPECT_EQ(builder.put(static_cast<std::int16_t>(sequence), part(MORE, {})), nullptr);
        }
        EXPECT_EQ(builder.waitingParts(), 32767u) << "round " << round;
    }
    EXPECT_EQ(builder.heldLength(), 0u);
}

TEST(UnsortedPacketsCollector, CollectsOnlyStartedCommands) {
    UnsortedPacketsCollector collector;
    // Nothing started: dropped without a trace.
    EXPECT_EQ(collector.handlePartialMessage(idOf(1), part(LAST, {1}), 0), nullptr);
    EXPECT_EQ(collector.collections(), 0u);

    auto registration = collector.startCollecting(idOf(1));
    EXPECT_EQ(collector.handlePartialMessage(idOf(1, "127.0.0.3"), part(LAST, {1}), 0), nullptr)
        << "another device";
    EXPECT_EQ(collector.handlePartialMessage(idOf(2), part(LAST, {1}), 0), nullptr)
        << "another command";
    EXPECT_EQ(collector.handlePartialMessage(idOf(1), part(MORE, {1}), 0), nullptr);
    auto message = collector.handlePartialMessage(idOf(1), part(LAST, {2}), 1);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->getData()->bytes(), (Bytes{1, 2}));
    EXPECT_NE(message->getHeaderAs<api::common::tipsi::message::ResponseHeader>(), nullptr);
    EXPECT_EQ(collector.collections(), 0u) << "a completed answer leaves nothing behind";
    EXPECT_EQ(collector.handlePartialMessage(idOf(1), part(LAST, {2}), 1), nullptr)
        << "a repeat after completion vanishes";
    registration->cancel();
}

TEST(UnsortedPacketsCollector, CancelDropsOnlyItsOwnCollection) {
    UnsortedPacketsCollector collector;
    auto first = collector.startCollecting(idOf(7));
    collector.handlePartialMessage(idOf(7), part(MORE, Bytes(100)), 0);
    EXPECT_EQ(collector.heldLength(), 100u);
    first->cancel();
    EXPECT_EQ(collector.collections(), 0u);
    EXPECT_EQ(collector.heldLength(), 0u);
    EXPECT_EQ(collector.handlePartialMessage(idOf(7), part(LAST, {1}), 1), nullptr);

    // The same identity again (the 16-bit counter wrapped): the old handle leaves it alone.
    auto older = collector.startCollecting(idOf(8));
    auto newer = collector.startCollecting(idOf(8));
    older->cancel();
    EXPECT_EQ(collector.collections(), 1u);
    EXPECT_NE(collector.handlePartialMessage(idOf(8), part(LAST, {1}), 0), nullptr);
    newer->cancel();
    newer->cancel();

    // A handle may outlive its collector.
    std::shared_ptr<util::Registration> orphan;
    {
        UnsortedPacketsCollector shortLived;
        orphan = shortLived.startCollecting(idOf(9));
    }
    orphan->cancel();
}

TEST(UnsortedPacketsCollector, DropsAnAnswerOverTheCap) {
    platform::logging::LogCapture log(
        "com.corvanta.tavrel.tipsi.current.packet.UnsortedPacketsCollector");
    UnsortedPacketsCollector collector(1000);
    auto registration = collector.startCollecting(idOf(3));
    EXPECT_EQ(collector.handlePartialMessage(idOf(3), part(MORE, Bytes(600)), 0), nullptr);
    EXPECT_EQ(collector.handlePartialMessage(idOf(3), part(MORE, Bytes(400)), 5), nullptr);
    EXPECT_EQ(collector.collections(), 1u) << "exactly at the cap is fine";
    EXPECT_EQ(collector.handlePartialMessage(idOf(3), part(LAST, Bytes(1)), 9), nullptr);
    EXPECT_EQ(collector.collections(), 0u);
    EXPECT_EQ(collector.heldLength(), 0u);
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].level, Level::WARNING);
    EXPECT_EQ(log.entries()[0].message,
              "Answer of 127.0.0.2:9300/1#3 dropped: more than 1,000 bytes of data");
    // What comes after is dropped: the caller runs into its time-out.
    EXPECT_EQ(collector.handlePartialMessage(idOf(3), part(LAST, Bytes(1)), 0), nullptr);

    // A message completing beyond the cap is not delivered either.
    collector.startCollecting(idOf(4));
    collector.handlePartialMessage(idOf(4), part(MORE, Bytes(990)), 0);
    EXPECT_EQ(collector.handlePartialMessage(idOf(4), part(LAST, Bytes(20)), 1), nullptr);
    EXPECT_EQ(collector.collections(), 0u);
}

TEST(UnsortedPacketsCollector, MemoryStaysFlatUnderAFloodOfGappedPackets) {
    // The default cap is 4 MiB; a hostile sender floods one awaited answer with gapped,
    // repeated and empty packets. The held data never exceeds the cap, and a repeat of a
    // waiting part is never queued twice, so empty packets cannot pile up either.
    UnsortedPacketsCollector collector;
    auto registration = collector.startCollecting(idOf(5));
    std::size_t peak = 0;
    for (int round = 0; round < 4; ++round) {
        for (int sequence = 1; sequence <= 32767; sequence += 2) {
            collector.handlePartialMessage(idOf(5), part(MORE, Bytes(1000)),
                                           static_cast<std::int16_t>(sequence));
            collector.handlePartialMessage(idOf(5), part(MORE, {}),
                                           static_cast<std::int16_t>(sequence + 1));
            peak = std::max(peak, collector.heldLength());
        }
    }
    EXPECT_LE(peak, UnsortedPacketsCollector::MAX_MESSAGE_LENGTH);
    EXPECT_EQ(collector.collections(), 0u) << "dropped once over the cap";
}

TEST(PacketsCollector, CollectsEveryIdentityFromItsFirstPacket) {
    PacketsCollector collector;
    auto commandPart = [](std::uint8_t flags, Bytes data) {
        auto header = std::make_shared<CommandPacketHeader>(static_cast<std::int8_t>(flags), 2,
                                                            static_cast<std::int16_t>(data.size()));
        return Packet(header, std::move(data));
    };
    EXPECT_EQ(collector.handlePartialMessage(idOf(1), commandPart(0x20, {1})), nullptr);
    EXPECT_EQ(collector.handlePartialMessage(idOf(2), commandPart(0x20, {9})), nullptr);
    auto message = collector.handlePartialMessage(idOf(1), commandPart(0x10, {2}));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->getData()->bytes(), (Bytes{1, 2}));
    EXPECT_NE(message->getHeaderAs<api::common::tipsi::message::CommandHeader>(), nullptr);
    // A later packet of a completed identity starts a new message.
    auto again = collector.handlePartialMessage(idOf(1), commandPart(0x10, {3}));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getData()->bytes(), (Bytes{3}));
}

}  // namespace
}  // namespace tavrel::tipsi::current::packet
