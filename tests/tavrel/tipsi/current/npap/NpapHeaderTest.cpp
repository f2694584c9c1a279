#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/lang/ByteBuffer.h"
#include "platform/lang/Exceptions.h"
#include "tavrel/tipsi/current/npap/NpapEncapsulationHeaderReader.h"
#include "tavrel/tipsi/current/npap/NpapHostCommandEncapsulationHeader.h"
#include "tavrel/tipsi/current/npap/NpapPrinterResponseAcknowledgementEncapsulationHeader.h"
#include "tavrel/tipsi/current/npap/NpapPrinterResponseEncapsulationHeader.h"

namespace tavrel::tipsi::current::npap {
namespace {

using platform::lang::ByteBuffer;
using Bytes = std::vector<std::uint8_t>;

TEST(NpapHeader, WritesExactBytes) {
    struct Case {
        std::function<std::unique_ptr<NpapEncapsulationHeader>()> make;
        Bytes wire;
    } cases[] = {
        {[] { return std::make_unique<NpapHostCommandEncapsulationHeader>(1, 42); },
         {0x01, 0x00, 0x40, 0x31, 0x00, 0x00, 0x00, 0x2A}},
        // Only the low 32 bits of the transaction id travel; -2 is FF FF FF FE.
        {[] { return std::make_unique<NpapHostCommandEncapsulationHeader>(9, -2); },
         {0x01, 0x00, 0x40, 0x39, 0xFF, 0xFF, 0xFF, 0xFE}},
        {[] { return std::make_unique<NpapHostCommandEncapsulationHeader>(1, 0x1'0000'0102LL); },
         {0x01, 0x00, 0x40, 0x31, 0x00, 0x00, 0x01, 0x02}},
        {[] { return std::make_unique<NpapPrinterResponseEncapsulationHeader>(9, -2, 65535, -16); },
         {0x01, 0x01, 0x40, 0x39, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0}},
        {[] {
             return std::make_unique<NpapPrinterResponseAcknowledgementEncapsulationHeader>(2,
                                                                                            0x1234);
         },
         {0x01, 0x03, 0x40, 0x32, 0x12, 0x34}},
    };
    for (const auto& c : cases) {
        auto header = c.make();
        EXPECT_EQ(4 + header->getAdditionalParametersLength(), static_cast<int>(c.wire.size()));
        auto encodable = header->asNpaTipsiEncodeable();
        EXPECT_EQ(encodable->getLength(), static_cast<int>(c.wire.size()));
        EXPECT_EQ(encodable->toBytes(), c.wire);
        auto buffer = ByteBuffer::allocate(c.wire.size());
        header->writeFirstFourBytes(buffer);
        header->writeAdditionalParameters(buffer);
        EXPECT_EQ(buffer.position(), c.wire.size());
        EXPECT_EQ(std::vector(buffer.array().begin(), buffer.array().end()), c.wire);
    }
}

TEST(NpapHeader, RefusesPrinterNumbersOutsideOneToNine) {
    for (int printer : {0, 10, -1, 127}) {
        try {
            NpapPrinterResponseAcknowledgementEncapsulationHeader(static_cast<std::int8_t>(printer),
                                                                  1);
            ADD_FAILURE() << printer;
        } catch (const platform::lang::IllegalArgumentException& e) {
            EXPECT_EQ(std::string(e.what()), "Invalid printer id " + std::to_string(printer));
        }
    }
    EXPECT_EQ(NpapHostCommandEncapsulationHeader(9, 0).getPrinterId(), 9);
}

TEST(NpapHeaderReader, ReadsEveryOperation) {
    {
        auto buffer = ByteBuffer::wrap({0x01, 0x00, 0x40, 0x31, 0x00, 0x00, 0x00, 0x2A, 0xA5});
        auto header = NpapEncapsulationHeaderReader::readHeader(buffer);
        auto host = dynamic_cast<const NpapHostCommandEncapsulationHeader*>(header.get());
        ASSERT_NE(host, nullptr);
        EXPECT_EQ(host->getPrinterId(), 1);
        EXPECT_EQ(host->getTransactionId(), 42);
        EXPECT_EQ(buffer.position(), 8u) << "the packet starts here";
    }
    {
        auto buffer = ByteBuffer::wrap(
            {0x01, 0x01, 0x40, 0x39, 0xFF, 0xFE, 0x00, 0x03, 0xFF, 0xFF, 0xFF, 0xF0});
        auto header = NpapEncapsulationHeaderReader::readHeader(buffer);
        auto response = dynamic_cast<const NpapPrinterResponseEncapsulationHeader*>(header.get());
        ASSERT_NE(response, nullptr);
        EXPECT_EQ(response->getPrinterId(), 9);
        EXPECT_EQ(response->getEncapsulationPacketId(), -2);
        EXPECT_EQ(response->getEncapsulationPacketSequenceNumber(), 3);
        EXPECT_EQ(response->getTransactionId(), -16) << "sign-extended";
        EXPECT_EQ(buffer.position(), 12u);
    }
    {
        auto buffer = ByteBuffer::wrap(
            {0x01, 0x01, 0x40, 0x31, 0x00, 0x01, 0x80, 0x00, 0x00, 0x00, 0x00, 0x07});
        auto header = NpapEncapsulationHeaderReader::readHeader(buffer);
        auto response = dynamic_cast<const NpapPrinterResponseEncapsulationHeader*>(header.get());
        ASSERT_NE(response, nullptr);
        EXPECT_EQ(response->getEncapsulationPacketSequenceNumber(), 0x8000) << "unsigned";
    }
    {
        auto buffer = ByteBuffer::wrap({0x01, 0x03, 0x40, 0x32, 0x12, 0x34});
        auto header = NpapEncapsulationHeaderReader::readHeader(buffer);
        auto ack = dynamic_cast<const NpapPrinterResponseAcknowledgementEncapsulationHeader*>(
            header.get());
        ASSERT_NE(ack, nullptr);
        EXPECT_EQ(ack->getPrinterId(), 2);
        EXPECT_EQ(ack->getEncapsulationPacketId(), 0x1234);
    }
}

TEST(NpapHeaderReader, FailsWithExactTexts) {
    const char* UNDERFLOW = "<underflow>";
    struct Case {
        Bytes wire;
        const char* text;
    } cases[] = {
        {{0x01, 0x02, 0x40, 0x31}, "Illegal operation code 2"},
        {{0x01, 0xFF, 0x40, 0x31}, "Illegal operation code -1"},
        {{0x01, 0x04, 0x40, 0x31, 0, 0, 0, 0}, "Illegal operation code 4"},
        {{0x01, 0x07, 0x41, 0x31},
         "Third packet byte is different than 0x40. This is not supported."},
        {{0x02, 0x00, 0x40, 0x31}, "Invalid encapsulation packet header byte."},
        {{0x01, 0x03, 0x40, 0x30, 0x00, 0x05}, "Invalid printer id 0"},
        {{0x01, 0x03, 0x40, 0x3A, 0x00, 0x05}, "Invalid printer id 10"},
        {{0x01, 0x00, 0x40, 0x00, 0, 0, 0, 0}, "Invalid printer id -48"},
        {{0x01, 0x03, 0x40, 0xB1, 0x00, 0x05}, "Invalid printer id -127"},
        // The operation's fields are read before the printer number is checked.
        {{0x01, 0x01, 0x40, 0x31, 0x00, 0x01}, UNDERFLOW},
        {{0x01, 0x01, 0x40, 0x30, 0x00, 0x01}, UNDERFLOW},
        {{0x01, 0x00, 0x40}, UNDERFLOW},
        {{}, UNDERFLOW},
        {{0x01, 0x03, 0x40, 0x31, 0x00}, UNDERFLOW},
    };
    for (const auto& c : cases) {
        auto buffer = ByteBuffer::wrap(c.wire);
        try {
            NpapEncapsulationHeaderReader::readHeader(buffer);
            ADD_FAILURE() << "no failure, expected " << c.text;
        } catch (const platform::lang::BufferUnderflowException&) {
            EXPECT_EQ(c.text, UNDERFLOW);
        } catch (const platform::lang::IllegalArgumentException& e) {
            EXPECT_EQ(std::string(e.what()), c.text);
        }
    }
}

}  // namespace
}  // namespace tavrel::tipsi::current::npap
