#include "tavrel/api/common/tipsi/TipsiParam.h"

#include <gtest/gtest.h>

#include "platform/lang/Boxed.h"
#include "platform/lang/Collections.h"
#include "tavrel/api/common/ResponseStatus.h"
#include "tavrel/api/common/tipsi/message/CommandHeader.h"
#include "tavrel/api/common/tipsi/message/ResponseHeader.h"

namespace tavrel::api::common::tipsi {
namespace {

using message::CommandHeader;
using message::Message;
using message::MessageHeader;
using message::ResponseHeader;
using platform::lang::ByteArray;

std::shared_ptr<const Message> command(std::int8_t code, std::vector<std::uint8_t> data) {
    return std::make_shared<const Message>(
        std::make_shared<const CommandHeader>(
            false, MessageHeader::SourceOrDestination::COMPONENT(), true, code),
        ByteArray::of(std::move(data)));
}

TEST(TipsiParam, EqualByMessageContent) {
    const TipsiParam param(command(0x11, {1, 2}));
    const TipsiParam same(command(0x11, {1, 2}));
    EXPECT_TRUE(param.equals(same)) << "distinct but equal messages";
    EXPECT_EQ(param.hashCode(), same.hashCode());
    EXPECT_EQ(param.hashCode(), 31 + param.getMessage()->hashCode());
    EXPECT_FALSE(param.equals(TipsiParam(command(0x11, {1, 3}))));
    EXPECT_FALSE(param.equals(TipsiParam(command(0x12, {1, 2}))));
    EXPECT_FALSE(param.equals(TipsiParam(nullptr)));
    EXPECT_EQ(TipsiParam(nullptr).hashCode(), 31);
}

TEST(TipsiParam, HashMatchesTheJdk) {
    // Message over a plain header 0x11 and the bytes 01 AB hashes 29126 in the JDK.
    auto message = std::make_shared<const Message>(std::make_shared<const MessageHeader>(0x11),
                                                   ByteArray::of({0x01, 0xAB}));
    EXPECT_EQ(TipsiParam(message).hashCode(), 29157);
}

TEST(TipsiParam, FindsItsAnswerUnderAnEqualKey) {
    auto answer = std::make_shared<const Message>(
        std::make_shared<const ResponseHeader>(
            MessageHeader::SourceOrDestination::COMPONENT(), false,
            ResponseHeader::CommandDataCheckType::NO_ERRORS_WERE_DETECTED(),
            ResponseHeader::PrinterStatus::PRINTER_IS_FINE(), 0x11),
        ByteArray::of({0x42}));
    auto stored = std::make_shared<const TipsiParam>(command(0x11, {7}));
    auto values = platform::lang::Map::of({{stored, stored->getValidValue(answer)}});

    auto value = TipsiParam(command(0x11, {7})).get(*values);
    EXPECT_EQ(value->getValue(), answer);
    EXPECT_EQ(value->getStatus(), ResponseStatus::OK());
    EXPECT_EQ(value->javaClassName(), ParamValue::JAVA_CLASS_NAME) << "a plain value";

    auto missing = TipsiParam(command(0x11, {8})).get(*values);
    EXPECT_EQ(missing->getValue(), nullptr);
    EXPECT_EQ(missing->getStatus(), ResponseStatus::ERROR());
}

TEST(TipsiParam, TextShowsTheMessage) {
    auto message = command(0x11, {0x01, 0xAB});
    EXPECT_EQ(TipsiParam(message).toString(), "TipsiParam{parameter=" + message->toString() + "}");
    EXPECT_NE(message->toString().find("data=01AB"), std::string::npos);
    EXPECT_EQ(TipsiParam(nullptr).toString(), "TipsiParam{parameter=null}");
    EXPECT_EQ(TipsiParam(message).getMessage(), message) << "stored unchanged";
}

}  // namespace
}  // namespace tavrel::api::common::tipsi
