// The USB I/O-control parameter kind: a 4-byte big-endian control code followed by the
// payload, answered with bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "tavrel/api/common/usb/UsbBytesParam.h"

namespace tavrel::api::common::usb {

class UsbIoCtlParam final : public UsbBytesParam {
  public:
    using Ptr = std::shared_ptr<const UsbIoCtlParam>;
    static constexpr std::string_view JAVA_CLASS_NAME =
        "com.corvanta.tavrel.api.common.usb.UsbIoCtlParam";
    static constexpr std::int64_t SERIAL_VERSION_UID = 1;

    // The bytes are kept as given.
    explicit UsbIoCtlParam(Bytes parameter) : UsbBytesParam(std::move(parameter)) {}
    // The key parse(code, value).
    UsbIoCtlParam(std::int32_t code, const Bytes& value) : UsbBytesParam(parse(code, value)) {}

    // A new array: the code big-endian, then a copy of value. An absent value throws
    // NullPointerException.
    static Bytes parse(std::int32_t code, const Bytes& value);

    std::string_view javaClassName() const noexcept override { return JAVA_CLASS_NAME; }

  protected:
    std::string_view kindName() const noexcept override { return "UsbIoCtlParam"; }
};

}  // namespace tavrel::api::common::usb
