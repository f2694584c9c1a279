#include "tavrel/api/common/tipsi/message/Message.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/lang/Boxed.h"
#include "platform/lang/Exceptions.h"
#include "tavrel/api/common/tipsi/message/CommandHeader.h"
#include "tavrel/api/common/tipsi/message/MessageHeader.h"
#include "tavrel/api/common/tipsi/message/ResponseHeader.h"

namespace tavrel::api::common::tipsi::message {
namespace {

using platform::lang::ByteArray;
using SOD = MessageHeader::SourceOrDestination;
using Check = ResponseHeader::CommandDataCheckType;
using Status = ResponseHeader::PrinterStatus;

std::shared_ptr<const ByteArray> bytes(std::vector<std::uint8_t> b) {
    return ByteArray::of(std::move(b));
}

// Java's int arithmetic for the 31-multiplier rule, written out independently of HashBuilder.
std::int32_t javaHash(std::initializer_list<std::int32_t> fields) {
    std::uint32_t h = 1;
    for (std::int32_t f : fields) h = 31u * h + static_cast<std::uint32_t>(f);
    return static_cast<std::int32_t>(h);
}

TEST(SourceOrDestination, MapsToOneFlagBit) {
    EXPECT_TRUE(SOD::COMPONENT()->asFlag());
    EXPECT_FALSE(SOD::LOGICAL_UNIT()->asFlag());
    EXPECT_EQ(SOD::fromFlag(true), SOD::COMPONENT());
    EXPECT_EQ(SOD::fromFlag(false), SOD::LOGICAL_UNIT());
    ASSERT_EQ(SOD::values().size(), 2u);
    EXPECT_EQ(SOD::values()[1]->name(), "LOGICAL_UNIT");
    EXPECT_EQ(SOD::valueOf("COMPONENT"), SOD::COMPONENT());
    EXPECT_EQ(SOD::valueOf("component"), nullptr);
    EXPECT_EQ(SOD::COMPONENT()->javaClassName(),
              "com.corvanta.tavrel.api.common.tipsi.message.MessageHeader$SourceOrDestination");
}

TEST(CommandDataCheckType, ConstantsCarryTheirThreeFlags) {
    struct Case {
        const Check::Ptr& constant;
        const char* name;
        bool error, commandError, dataError;
    } cases[] = {
        {Check::NO_ERRORS_WERE_DETECTED(), "NO_ERRORS_WERE_DETECTED", false, false, false},
        {Check::COMMAND_REJECTED(), "COMMAND_REJECTED", true, false, false},
        {Check::DATA_ERROR(), "DATA_ERROR", true, false, true},
        {Check::COMMAND_ERROR(), "COMMAND_ERROR", true, true, false},
        {Check::OTHER(), "OTHER", true, true, true},
    };
    ASSERT_EQ(Check::values().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Check::values()[i], c.constant) << "declaration order";
        EXPECT_EQ(c.constant->name(), c.name);
        EXPECT_EQ(c.constant->ordinal(), static_cast<int>(i));
        EXPECT_EQ(c.constant->getErrorFlag(), c.error);
        EXPECT_EQ(c.constant->getCommandErrorFlag(), c.commandError);
        EXPECT_EQ(c.constant->getDataErrorFlag(), c.dataError);
        EXPECT_EQ(Check::fromFlags(c.error, c.commandError, c.dataError), c.constant);
        EXPECT_EQ(Check::valueOf(c.name), c.constant);
    }
}

TEST(CommandDataCheckType, WithoutTheErrorFlagNothingElseCounts) {
    for (bool commandError : {false, true})
        for (bool dataError : {false, true})
            EXPECT_EQ(Check::fromFlags(false, commandError, dataError),
                      Check::NO_ERRORS_WERE_DETECTED());
    EXPECT_EQ(Check::fromFlags(true, false, false), Check::COMMAND_REJECTED());
}

TEST(PrinterStatus, FlagIsTheLowTwoBits) {
    const Status::Ptr expected[] = {Status::PRINTER_IS_FINE(), Status::PRINTER_IS_STILL_OK(),
                                    Status::OPERATOR_REQUIRED(), Status::SERVICE_REQUIRED()};
    const char* names[] = {"PRINTER_IS_FINE", "PRINTER_IS_STILL_OK", "OPERATOR_REQUIRED",
                           "SERVICE_REQUIRED"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(expected[i]->asFlag(), i);
        EXPECT_EQ(expected[i]->name(), names[i]);
        EXPECT_EQ(Status::fromFlag(expected[i]->asFlag()), expected[i]);
    }
    EXPECT_EQ(Status::fromFlag(0x02), Status::OPERATOR_REQUIRED());
    EXPECT_EQ(Status::fromFlag(0x03), Status::SERVICE_REQUIRED());
    EXPECT_EQ(Status::fromFlag(static_cast<std::int8_t>(0xFD)), Status::PRINTER_IS_STILL_OK());
    for (int flag = -128; flag < 128; ++flag)
        ASSERT_EQ(Status::fromFlag(static_cast<std::int8_t>(flag)), expected[flag & 3]) << flag;
}

TEST(MessageHeader, HashIs31PlusTheSignedByte) {
    // As printed by the JDK for Objects.hash(commandOrLu).
    EXPECT_EQ(MessageHeader(-128).hashCode(), -97);
    EXPECT_EQ(MessageHeader(127).hashCode(), 158);
    EXPECT_EQ(MessageHeader(-5).hashCode(), 26);
    EXPECT_TRUE(MessageHeader(3).equals(MessageHeader(3)));
    EXPECT_FALSE(MessageHeader(3).equals(MessageHeader(4)));
}

TEST(Headers, EqualOnlyWithTheSameClassAndFields) {
    const CommandHeader command(false, SOD::COMPONENT(), true, 0x11);
    const ResponseHeader response(SOD::LOGICAL_UNIT(), true, Check::DATA_ERROR(),
                                  Status::OPERATOR_REQUIRED(), 0x11);
    const MessageHeader plain(0x11);
    EXPECT_FALSE(command.equals(response));
    EXPECT_FALSE(response.equals(command));
    EXPECT_FALSE(plain.equals(command)) << "exact class, not a base class";
    EXPECT_FALSE(command.equals(plain));

    struct Case {
        const char* what;
        CommandHeader other;
        bool equal;
    } commands[] = {
        {"same fields", CommandHeader(false, SOD::COMPONENT(), true, 0x11), true},
        {"noOperation", CommandHeader(true, SOD::COMPONENT(), true, 0x11), false},
        {"destination", CommandHeader(false, SOD::LOGICAL_UNIT(), true, 0x11), false},
        {"absent destination", CommandHeader(false, nullptr, true, 0x11), false},
        {"replyRequired", CommandHeader(false, SOD::COMPONENT(), false, 0x11), false},
        {"commandOrLu", CommandHeader(false, SOD::COMPONENT(), true, 0x12), false},
    };
    for (const auto& c : commands) {
        EXPECT_EQ(command.equals(c.other), c.equal) << c.what;
        EXPECT_EQ(c.other.equals(command), c.equal) << c.what;
        if (c.equal) {
            EXPECT_EQ(command.hashCode(), c.other.hashCode());
        }
    }

    struct ResponseCase {
        const char* what;
        ResponseHeader other;
        bool equal;
    } responses[] = {
        {"same fields",
         ResponseHeader(SOD::LOGICAL_UNIT(), true, Check::DATA_ERROR(), Status::OPERATOR_REQUIRED(),
                        0x11),
         true},
        {"source",
         ResponseHeader(SOD::COMPONENT(), true, Check::DATA_ERROR(), Status::OPERATOR_REQUIRED(),
                        0x11),
         false},
        {"replyType",
         ResponseHeader(SOD::LOGICAL_UNIT(), false, Check::DATA_ERROR(),
                        Status::OPERATOR_REQUIRED(), 0x11),
         false},
        {"check",
         ResponseHeader(SOD::LOGICAL_UNIT(), true, Check::OTHER(), Status::OPERATOR_REQUIRED(),
                        0x11),
         false},
        {"status",
         ResponseHeader(SOD::LOGICAL_UNIT(), true, Check::DATA_ERROR(), Status::PRINTER_IS_FINE(),
                        0x11),
         false},
        {"commandOrLu",
         ResponseHeader(SOD::LOGICAL_UNIT(), true, Check::DATA_ERROR(), Status::OPERATOR_REQUIRED(),
                        -1),
         false},
    };
    for (const auto& c : responses) {
        EXPECT_EQ(response.equals(c.other), c.equal) << c.what;
        if (c.equal) {
            EXPECT_EQ(response.hashCode(), c.other.hashCode());
        }
    }
}

TEST(Headers, HashCombinesTheFieldsInDeclarationOrder) {
    const CommandHeader command(true, SOD::LOGICAL_UNIT(), false, -7);
    EXPECT_EQ(command.hashCode(), javaHash({31 - 7, 1231, SOD::LOGICAL_UNIT()->hashCode(), 1237}));
    EXPECT_EQ(CommandHeader(false, nullptr, true, 0).hashCode(), javaHash({31, 1237, 0, 1231}));

    const ResponseHeader response(SOD::COMPONENT(), true, Check::COMMAND_ERROR(),
                                  Status::SERVICE_REQUIRED(), 100);
    EXPECT_EQ(response.hashCode(),
              javaHash({131, SOD::COMPONENT()->hashCode(), 1231, Check::COMMAND_ERROR()->hashCode(),
                        Status::SERVICE_REQUIRED()->hashCode()}));
}

TEST(Message, EqualByHeaderAndDataContent) {
    auto header = std::make_shared<const CommandHeader>(false, SOD::COMPONENT(), true, 0x11);
    auto sameHeader = std::make_shared<const CommandHeader>(false, SOD::COMPONENT(), true, 0x11);
    const Message a(header, bytes({1, 2, 3}));
    const Message b(sameHeader, bytes({1, 2, 3}));
    EXPECT_TRUE(a.equals(b)) << "different arrays with the same bytes";
    EXPECT_EQ(a.hashCode(), b.hashCode());

    EXPECT_FALSE(a.equals(Message(header, bytes({1, 2, 4}))));
    EXPECT_FALSE(a.equals(Message(header, bytes({1, 2}))));
    EXPECT_FALSE(a.equals(Message(header, nullptr)));
    EXPECT_FALSE(a.equals(Message(nullptr, bytes({1, 2, 3}))));
    EXPECT_FALSE(a.equals(Message(std::make_shared<const MessageHeader>(0x11), bytes({1, 2, 3}))));
    EXPECT_TRUE(Message(nullptr, nullptr).equals(Message(nullptr, nullptr)));
}

TEST(Message, HashMatchesTheJdk) {
    std::vector<std::uint8_t> forty(40);
    for (int i = 0; i < 40; ++i) forty[i] = static_cast<std::uint8_t>(i * 37 - 100);
    struct Case {
        Message message;
        std::int32_t expected;  // as printed by the JDK
    } cases[] = {
        {Message(std::make_shared<const MessageHeader>(0x11), bytes({0x01, 0xAB})), 29126},
        {Message(std::make_shared<const MessageHeader>(-128), bytes(forty)), 361428507},
        {Message(nullptr, bytes(forty)), 361428604},
        {Message(std::make_shared<const MessageHeader>(0), bytes({})), 1023},
        {Message(nullptr, nullptr), 961},
    };
    for (const auto& c : cases) EXPECT_EQ(c.message.hashCode(), c.expected) << c.message.toString();
}

TEST(Message, TextShowsTheHeaderObjectAndHexData) {
    auto header = std::make_shared<const CommandHeader>(false, SOD::COMPONENT(), true, 0x11);
    char hash[16];
    std::snprintf(hash, sizeof hash, "%x", static_cast<unsigned>(header->hashCode()));
    const std::string headerText =
        std::string("com.corvanta.tavrel.api.common.tipsi.message.CommandHeader@") + hash;

    struct Case {
        Message message;
        std::string expected;
    } cases[] = {
        {Message(header, bytes({0x01, 0xAB})), "Message{header=" + headerText + ", data=01AB}"},
        {Message(header, bytes({})), "Message{header=" + headerText + ", data=}"},
        {Message(header, bytes({0x00, 0xFF, 0x7F, 0x80})),
         "Message{header=" + headerText + ", data=00FF7F80}"},
        {Message(header, nullptr), "Message{header=" + headerText + ", data=null}"},
        {Message(nullptr, bytes({0x0A})), "Message{header=null, data=0A}"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.message.toString(), c.expected);
}

TEST(Message, KeepsItsArrayAndChecksTheHeaderKind) {
    auto data = bytes({1});
    auto header = std::make_shared<const ResponseHeader>(
        SOD::COMPONENT(), false, Check::NO_ERRORS_WERE_DETECTED(), Status::PRINTER_IS_FINE(), 1);
    const Message message(header, data);
    EXPECT_EQ(message.getData(), data) << "the stored array itself";
    EXPECT_EQ(message.getHeaderAs<ResponseHeader>(), header);
    EXPECT_EQ(message.getHeaderAs<MessageHeader>(), header);
    EXPECT_THROW(message.getHeaderAs<CommandHeader>(), platform::lang::ClassCastException);
    EXPECT_EQ(Message(nullptr, data).getHeaderAs<CommandHeader>(), nullptr);
    EXPECT_EQ(message.javaClassName(), "com.corvanta.tavrel.api.common.tipsi.message.Message");
}

}  // namespace
}  // namespace tavrel::api::common::tipsi::message
