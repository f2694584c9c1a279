// What the three raw-transfer USB kinds share: a byte key compared by content and shown as
// upper-case hexadecimal. No connector claims them.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/lang/Boxed.h"
#include "tavrel/api/common/Param.h"

namespace tavrel::api::common::usb {

class UsbBytesParam : public Param {
  public:
    using Bytes = std::shared_ptr<const platform::lang::ByteArray>;

    // The key bytes; nullptr when absent.
    Bytes getBytes() const;
    // Kind name + "." + the key bytes as hexadecimal ("null" when absent).
    std::string toString() const final;

  protected:
    explicit UsbBytesParam(Bytes parameter) : Param(std::move(parameter)) {}
    // "UsbControlParam", ...
    virtual std::string_view kindName() const noexcept = 0;
};

}  // namespace tavrel::api::common::usb
