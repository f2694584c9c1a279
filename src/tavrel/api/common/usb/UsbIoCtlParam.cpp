#include "tavrel/api/common/usb/UsbIoCtlParam.h"

#include <vector>

#include "platform/lang/Exceptions.h"

namespace tavrel::api::common::usb {

UsbBytesParam::Bytes UsbIoCtlParam::parse(std::int32_t code, const Bytes& value) {
    if (!value) throw platform::lang::NullPointerException("value");
    const auto u = static_cast<std::uint32_t>(code);
    std::vector<std::uint8_t> key{static_cast<std::uint8_t>(u >> 24),
                                  static_cast<std::uint8_t>(u >> 16),
                                  static_cast<std::uint8_t>(u >> 8), static_cast<std::uint8_t>(u)};
    key.insert(key.end(), value->bytes().begin(), value->bytes().end());
    return platform::lang::ByteArray::of(std::move(key));
}

}  // namespace tavrel::api::common::usb
