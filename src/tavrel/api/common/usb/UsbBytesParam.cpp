#include "tavrel/api/common/usb/UsbBytesParam.h"

namespace tavrel::api::common::usb {

UsbBytesParam::Bytes UsbBytesParam::getBytes() const {
    // The constructor only takes byte arrays.
    return std::static_pointer_cast<const platform::lang::ByteArray>(getParameter());
}

std::string UsbBytesParam::toString() const {
    std::string text(kindName());
    text += '.';
    const auto bytes = getBytes();
    if (!bytes) return text + "null";
    static constexpr char digits[] = "0123456789ABCDEF";
    for (std::uint8_t b : bytes->bytes()) {
        text += digits[b >> 4];
        text += digits[b & 0xF];
    }
    return text;
}

}  // namespace tavrel::api::common::usb
