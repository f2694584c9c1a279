#include <gtest/gtest.h>

#include "platform/lang/Boxed.h"
#include "platform/lang/Exceptions.h"
#include "tavrel/api/common/usb/UsbBulkParam.h"
#include "tavrel/api/common/usb/UsbControlParam.h"
#include "tavrel/api/common/usb/UsbHostParam.h"
#include "tavrel/api/common/usb/UsbIoCtlParam.h"

namespace tavrel::api::common::usb {
namespace {

namespace lang = platform::lang;

TEST(UsbHostParam, ConstantsAndStreamCopies) {
    std::vector<std::string> texts;
    for (const auto& p : UsbHostParam::values()) texts.push_back(p->toString());
    EXPECT_EQ(texts, (std::vector<std::string>{
                         "UsbHostParam.VID", "UsbHostParam.PID", "UsbHostParam.PRINTER_NAME",
                         "UsbHostParam.SERIAL_NUMBER", "UsbHostParam.SPOOLER_MONO",
                         "UsbHostParam.SPOOLER_COLOR"}));
    auto read = UsbHostParam::restore(lang::String::of("PID"));
    EXPECT_NE(read, UsbHostParam::PID());
    EXPECT_TRUE(read->equals(*UsbHostParam::PID()));
    EXPECT_EQ(read->hashCode(), 79242);  // as the JDK computes it
    EXPECT_FALSE(read->equals(*UsbHostParam::VID()));
}

TEST(UsbBytesParams, ContentEqualityAndHexText) {
    auto bytes = [] { return lang::ByteArray::of({0x0A, 0xFF, 0x00}); };
    UsbBulkParam bulk(bytes());
    EXPECT_TRUE(bulk.equals(UsbBulkParam(bytes())));
    EXPECT_EQ(bulk.hashCode(), UsbBulkParam(bytes()).hashCode());
    EXPECT_FALSE(bulk.equals(UsbControlParam(bytes())));
    EXPECT_EQ(bulk.toString(), "UsbBulkParam.0AFF00");
    EXPECT_EQ(UsbControlParam(bytes()).toString(), "UsbControlParam.0AFF00");
    EXPECT_EQ(UsbControlParam(lang::ByteArray::of(std::vector<std::uint8_t>{})).toString(),
              "UsbControlParam.");
    EXPECT_EQ(UsbBulkParam(nullptr).toString(), "UsbBulkParam.null");
}

TEST(UsbIoCtlParam, KeyIsBigEndianCodeThenPayload) {
    auto payload = lang::ByteArray::of({0xAA, 0xBB});
    UsbIoCtlParam p(0x01020304, payload);
    EXPECT_EQ(p.getBytes()->bytes(), (std::vector<std::uint8_t>{1, 2, 3, 4, 0xAA, 0xBB}));
    EXPECT_EQ(p.toString(), "UsbIoCtlParam.01020304AABB");
    EXPECT_EQ(p.hashCode(), 918070387);  // as the JDK computes it
    EXPECT_EQ(UsbIoCtlParam(-1, lang::ByteArray::of(std::vector<std::uint8_t>{})).toString(),
              "UsbIoCtlParam.FFFFFFFF");
    EXPECT_TRUE(p.equals(UsbIoCtlParam(UsbIoCtlParam::parse(0x01020304, payload))));
    EXPECT_THROW(UsbIoCtlParam::parse(1, nullptr), lang::NullPointerException);
}

}  // namespace
}  // namespace tavrel::api::common::usb
