// The USB bulk-transfer parameter kind: the raw transfer bytes, answered with bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "tavrel/api/common/usb/UsbBytesParam.h"

namespace tavrel::api::common::usb {

class UsbBulkParam final : public UsbBytesParam {
  public:
    using Ptr = std::shared_ptr<const UsbBulkParam>;
    static constexpr std::string_view JAVA_CLASS_NAME =
        "com.corvanta.tavrel.api.common.usb.UsbBulkParam";
    static constexpr std::int64_t SERIAL_VERSION_UID = 1;

    // The bytes are kept as given.
    explicit UsbBulkParam(Bytes parameter) : UsbBytesParam(std::move(parameter)) {}

    std::string_view javaClassName() const noexcept override { return JAVA_CLASS_NAME; }

  protected:
    std::string_view kindName() const noexcept override { return "UsbBulkParam"; }
};

}  // namespace tavrel::api::common::usb
