// The USB control-transfer parameter kind: the raw transfer bytes, answered with bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "tavrel/api/common/usb/UsbBytesParam.h"

namespace tavrel::api::common::usb {

class UsbControlParam final : public UsbBytesParam {
  public:
    using Ptr = std::shared_ptr<const UsbControlParam>;
    static constexpr std::string_view JAVA_CLASS_NAME =
        "com.corvanta.tavrel.api.common.usb.UsbControlParam";
    static constexpr std::int64_t SERIAL_VERSION_UID = 1;

    // The bytes are kept as given.
    explicit UsbControlParam(Bytes parameter) : UsbBytesParam(std::move(parameter)) {}

    std::string_view javaClassName() const noexcept override { return JAVA_CLASS_NAME; }

  protected:
    std::string_view kindName() const noexcept override { return "UsbControlParam"; }
};

}  // namespace tavrel::api::common::usb
