#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/lang/Boxed.h"
#include "platform/lang/ByteBuffer.h"
#include "platform/lang/Exceptions.h"
#include "tavrel/api/common/tipsi/message/CommandHeader.h"
#include "tavrel/api/common/tipsi/message/Message.h"
#include "tavrel/api/common/tipsi/message/ResponseHeader.h"
#include "tavrel/tipsi/current/packet/CommandPacketHeader.h"
#include "tavrel/tipsi/current/packet/MessageBuilder.h"
#include "tavrel/tipsi/current/packet/MessageSplitter.h"
#include "tavrel/tipsi/current/packet/Packet.h"
#include "tavrel/tipsi/current/packet/ResponsePacketHeader.h"

namespace tavrel::tipsi::current::packet {
namespace {

using api::common::tipsi::message::CommandHeader;
using api::common::tipsi::message::Message;
using api::common::tipsi::message::MessageHeader;
using api::common::tipsi::message::ResponseHeader;
using platform::lang::ByteArray;
using platform::lang::ByteBuffer;
using Bytes = std::vector<std::uint8_t>;
using Sd = MessageHeader::SourceOrDestination;
using Check = ResponseHeader::CommandDataCheckType;
using Status = ResponseHeader::PrinterStatus;

Bytes filled(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return b;
}

Message command(bool nop, const Sd::Ptr& destination, bool reply, std::int8_t cmd, Bytes data) {
    return Message(std::make_shared<CommandHeader>(nop, destination, reply, cmd),
                   ByteArray::of(std::move(data)));
}

TEST(MessageSplitter, CutsCommandsIntoPacketsOf507DataBytes) {
    struct Case {
        std::size_t dataLength;
        std::vector<std::size_t> packetData;
    } cases[] = {
        {0, {0}},        {1, {1}},           {507, {507}},
        {508, {507, 1}}, {1014, {507, 507}}, {1500, {507, 507, 486}},
    };
    for (const auto& c : cases) {
        const Bytes data = filled(c.dataLength);
        auto packets =
            MessageSplitter::split(command(false, Sd::COMPONENT(), true, 0x33, data), 512);
        ASSERT_EQ(packets.size(), c.packetData.size()) << c.dataLength;
        Bytes joined;
        for (std::size_t i = 0; i < packets.size(); ++i) {
            const auto& p = packets[i];
            const bool last = i + 1 == packets.size();
            EXPECT_EQ(p.getDataField().size(), c.packetData[i]);
            EXPECT_EQ(p.getLength(), static_cast<int>(5 + c.packetData[i]));
            // Flags 0x50 (destination, reply required) plus continue on all but the last.
            EXPECT_EQ(static_cast<std::uint8_t>(p.getHeader()->getFlags()), last ? 0x50 : 0x70);
            auto wire = p.toBytes();
            ASSERT_EQ(wire.size(), 5 + c.packetData[i]);
            EXPECT_EQ(wire[0], 0xA5);
            const std::size_t lengthField = std::size_t{wire[1]} << 8 | wire[2];
            EXPECT_EQ(lengthField, c.packetData[i] + 2);
            EXPECT_EQ(wire[3], last ? 0x50 : 0x70);
            EXPECT_EQ(wire[4], 0x33);
            joined.insert(joined.end(), wire.begin() + 5, wire.end());
        }
        EXPECT_EQ(joined, data);
    }
    // 507 data bytes: length field 0x01FD.
    auto one = MessageSplitter::split(command(false, Sd::COMPONENT(), true, 0, filled(507)), 512);
    auto wire = one[0].toBytes();
    EXPECT_EQ(wire[1], 0x01);
    EXPECT_EQ(wire[2], 0xFD);
}

TEST(MessageSplitter, EmptyCommandIsFiveBytes) {
    auto packets = MessageSplitter::split(command(true, Sd::LOGICAL_UNIT(), false, -1, {}), 512);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].toBytes(), (Bytes{0xA5, 0x00, 0x02, 0x80, 0xFF}));
}

TEST(PacketHeaders, FlagBytes) {
    struct Case {
        std::int8_t actual;
        std::uint8_t expected;
    } cases[] = {
        {CommandPacketHeader::flagsAsByte(true, false, false, false), 0x80},
        {CommandPacketHeader::flagsAsByte(false, true, false, false), 0x40},
        {CommandPacketHeader::flagsAsByte(false, false, true, false), 0x20},
        {CommandPacketHeader::flagsAsByte(false, false, false, true), 0x10},
        {CommandPacketHeader::flagsAsByte(true, true, true, true), 0xF0},
        {ResponsePacketHeader(*Sd::LOGICAL_UNIT(), false, true, *Check::DATA_ERROR(),
                              *Status::OPERATOR_REQUIRED(), 0, 0)
             .getFlags(),
         0x96},
        {ResponsePacketHeader(*Sd::COMPONENT(), true, false, *Check::OTHER(),
                              *Status::SERVICE_REQUIRED(), 0, 0)
             .getFlags(),
         0xEF},
        {ResponsePacketHeader(*Sd::COMPONENT(), false, false, *Check::COMMAND_ERROR(),
                              *Status::PRINTER_IS_STILL_OK(), 0, 0)
             .getFlags(),
         0xC9},
        {ResponsePacketHeader(*Sd::LOGICAL_UNIT(), false, false, *Check::COMMAND_REJECTED(),
                              *Status::PRINTER_IS_FINE(), 0, 0)
             .getFlags(),
         0x80},
        {ResponsePacketHeader::flagsAsByte(false, false, false, false, false, false, 0xFF), 0x03},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(static_cast<std::uint8_t>(cases[i].actual), cases[i].expected) << "case " << i;

    ResponsePacketHeader read(static_cast<std::int8_t>(0x96), 5, 0);
    EXPECT_TRUE(read.getErrorFlag());
    EXPECT_FALSE(read.getSourceFlag());
    EXPECT_FALSE(read.getContinueFlag());
    EXPECT_TRUE(read.getReplyTypeFlag());
    EXPECT_FALSE(read.getCommendErrorFlag());
    EXPECT_TRUE(read.getDataErrorFlag());
    EXPECT_EQ(read.getPrinterStatusFlag(), 2);
    CommandPacketHeader cmd(static_cast<std::int8_t>(0xB0), 5, 0);
    EXPECT_TRUE(cmd.getNopFlag());
    EXPECT_FALSE(cmd.getDestinationFlag());
    EXPECT_TRUE(cmd.getContinueFlag());
    EXPECT_TRUE(cmd.getReplyRequiredFlag());
}

TEST(MessageSplitter, ResponsesSplitWithTheirOwnFlags) {
    Message answer(std::make_shared<ResponseHeader>(Sd::LOGICAL_UNIT(), true, Check::DATA_ERROR(),
                                                    Status::OPERATOR_REQUIRED(), 7),
                   ByteArray::of(filled(600)));
    auto packets = MessageSplitter::split(answer, 512);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(static_cast<std::uint8_t>(packets[0].getHeader()->getFlags()), 0xB6);
    EXPECT_EQ(static_cast<std::uint8_t>(packets[1].getHeader()->getFlags()), 0x96);
    EXPECT_NE(dynamic_cast<const ResponsePacketHeader*>(packets[0].getHeader().get()), nullptr);
}

TEST(MessageSplitter, RefusesOtherHeaders) {
    for (auto header : std::vector<std::shared_ptr<const MessageHeader>>{
             nullptr, std::make_shared<MessageHeader>(1)}) {
        try {
            MessageSplitter::split(Message(header, ByteArray::of(Bytes{1})), 512);
            ADD_FAILURE();
        } catch (const platform::lang::IllegalArgumentException& e) {
            EXPECT_STREQ(e.what(), "Not supported message type.");
        }
    }
    EXPECT_THROW(
        MessageSplitter::split(
            Message(std::make_shared<CommandHeader>(false, Sd::COMPONENT(), true, 1), nullptr),
            512),
        platform::lang::NullPointerException);
}

TEST(PacketReader, ReadsWhatTheLengthFieldSays) {
    auto buffer = ByteBuffer::wrap({0xA5, 0x00, 0x04, 0x96, 0x07, 0xAA, 0xBB, 0xCC});
    auto packet = Packet::readResponsePacket(buffer);
    EXPECT_EQ(buffer.position(), 7u) << "bytes after the packet stay unread";
    EXPECT_EQ(packet.getDataField(), (Bytes{0xAA, 0xBB}));
    EXPECT_EQ(packet.getHeader()->getDataLength(), 2);
    EXPECT_EQ(static_cast<std::uint8_t>(packet.getHeader()->getFlags()), 0x96);
    EXPECT_EQ(packet.getHeader()->getCommandOrLu(), 7);
    EXPECT_NE(dynamic_cast<const ResponsePacketHeader*>(packet.getHeader().get()), nullptr);

    auto empty = ByteBuffer::wrap({0xA5, 0x00, 0x02, 0x10, 0x01});
    auto command = Packet::readCommandPacket(empty);
    EXPECT_TRUE(command.getDataField().empty());
    EXPECT_NE(dynamic_cast<const CommandPacketHeader*>(command.getHeader().get()), nullptr);
    EXPECT_EQ(command.toBytes(), (Bytes{0xA5, 0x00, 0x02, 0x10, 0x01}));
}

TEST(PacketReader, Failures) {
    enum Kind { ARGUMENT, SIZE, UNDERFLOW };
    struct Case {
        Bytes wire;
        Kind kind;
    } cases[] = {
        {{0xA4, 0x00, 0x02, 0, 0}, ARGUMENT},
        {{0x00}, ARGUMENT},
        {{0xA5, 0x00, 0x01, 0, 0}, SIZE},
        {{0xA5, 0x00, 0x00, 0, 0}, SIZE},
        {{0xA5, 0x00, 0x05, 0, 0, 1, 2}, UNDERFLOW},
        {{0xA5, 0xFF, 0xFF, 0, 0}, UNDERFLOW},
        {{0xA5, 0x00}, UNDERFLOW},
        {{}, UNDERFLOW},
    };
    for (const auto& c : cases) {
        for (auto read : {&Packet::readCommandPacket, &Packet::readResponsePacket}) {
            auto buffer = ByteBuffer::wrap(c.wire);
            try {
                read(buffer);
                ADD_FAILURE() << "no failure";
            } catch (const platform::lang::IllegalArgumentException& e) {
                EXPECT_EQ(c.kind, ARGUMENT);
                EXPECT_FALSE(e.getMessage()) << "no text";
            } catch (const NegativeArraySizeException&) {
                EXPECT_EQ(c.kind, SIZE);
            } catch (const platform::lang::BufferUnderflowException& e) {
                EXPECT_EQ(c.kind, UNDERFLOW);
                EXPECT_FALSE(e.getMessage()) << "no text";
            }
        }
    }
}

Packet responsePacket(std::uint8_t flags, Bytes data, std::int8_t lu = 4) {
    auto header = std::make_shared<ResponsePacketHeader>(static_cast<std::int8_t>(flags), lu,
                                                         static_cast<std::int16_t>(data.size()));
    return Packet(header, std::move(data));
}

Packet commandPacket(std::uint8_t flags, Bytes data, std::int8_t cmd = 4) {
    auto header = std::make_shared<CommandPacketHeader>(static_cast<std::int8_t>(flags), cmd,
                                                        static_cast<std::int16_t>(data.size()));
    return Packet(header, std::move(data));
}

TEST(MessageBuilder, JoinsPacketsAndTakesTheLastHeader) {
    MessageBuilder builder;
    EXPECT_EQ(builder.put(commandPacket(0x20, {1, 2})), nullptr);
    EXPECT_EQ(builder.put(commandPacket(0x20, {3})), nullptr);
    auto message = builder.put(commandPacket(0x90, {4, 5}, 9));
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->getData()->bytes(), (Bytes{1, 2, 3, 4, 5}));
    auto header = message->getHeaderAs<CommandHeader>();
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->getNoOperation());
    EXPECT_TRUE(header->getReplyRequired());
    EXPECT_EQ(header->getDestination(), Sd::LOGICAL_UNIT());
    EXPECT_EQ(header->getCommandOrLu(), 9);

    MessageBuilder responses;
    auto answer = responses.put(responsePacket(0x96, {}));
    ASSERT_NE(answer, nullptr);
    auto rh = answer->getHeaderAs<ResponseHeader>();
    ASSERT_NE(rh, nullptr);
    EXPECT_EQ(rh->getSource(), Sd::LOGICAL_UNIT());
    EXPECT_TRUE(rh->getReplyType());
    EXPECT_EQ(rh->getCommandDataCheck(), Check::DATA_ERROR());
    EXPECT_EQ(rh->getPrinterStatus(), Status::OPERATOR_REQUIRED());
    EXPECT_TRUE(answer->getData()->bytes().empty());
}

TEST(MessageBuilder, SplitThenBuildGivesTheMessageBack) {
    for (std::size_t n : {0u, 506u, 507u, 508u, 3000u}) {
        Message original(std::make_shared<ResponseHeader>(Sd::COMPONENT(), false, Check::OTHER(),
                                                          Status::SERVICE_REQUIRED(), -3),
                         ByteArray::of(filled(n)));
        MessageBuilder builder;
        std::shared_ptr<const Message> rebuilt;
        for (auto& p : MessageSplitter::split(original, 512)) {
            ASSERT_EQ(rebuilt, nullptr);
            rebuilt = builder.put(p);
        }
        ASSERT_NE(rebuilt, nullptr);
        EXPECT_TRUE(rebuilt->equals(original)) << n;
    }
}

}  // namespace
}  // namespace tavrel::tipsi::current::packet
