#include "tavrel/api/common/tipsi/encodable/ByteBufferTipsiEncodeable.h"

#include <string>

#include "platform/lang/Exceptions.h"

namespace tavrel::api::common::tipsi::encodable {

std::vector<std::uint8_t> ByteBufferTipsiEncodeable::toBytes() const {
    if (length_ < 0)
        throw platform::lang::IllegalArgumentException("capacity < 0: (" + std::to_string(length_) +
                                                       " < 0)");
    auto buffer = platform::lang::ByteBuffer::allocate(static_cast<std::size_t>(length_));
    write(buffer);
    return buffer.takeArray();
}

}  // namespace tavrel::api::common::tipsi::encodable
