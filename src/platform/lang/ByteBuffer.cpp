#include "platform/lang/ByteBuffer.h"

#include <algorithm>
#include <string>

namespace platform::lang {

ByteBuffer::ByteBuffer(std::vector<std::uint8_t> bytes)
    : bytes_(std::move(bytes)), limit_(bytes_.size()) {}

ByteBuffer ByteBuffer::allocate(std::size_t capacity) {
    return ByteBuffer(std::vector<std::uint8_t>(capacity, 0));
}

ByteBuffer ByteBuffer::wrap(std::vector<std::uint8_t> bytes) {
    return ByteBuffer(std::move(bytes));
}

ByteBuffer ByteBuffer::wrap(std::vector<std::uint8_t> bytes, std::size_t offset,
                            std::size_t length) {
    if (offset > bytes.size() || length > bytes.size() - offset)
        throw IndexOutOfBoundsException(
            "Range [" + std::to_string(offset) + ", " + std::to_string(offset) + " + " +
            std::to_string(length) + ") out of bounds for length " + std::to_string(bytes.size()));
    ByteBuffer buffer(std::move(bytes));
    buffer.limit_ = offset + length;
    buffer.position_ = offset;
    return buffer;
}

ByteBuffer& ByteBuffer::position(std::size_t newPosition) {
    if (newPosition > limit_)
        throw IllegalArgumentException("newPosition > limit: (" + std::to_string(newPosition) +
                                       " > " + std::to_string(limit_) + ")");
    position_ = newPosition;
    return *this;
}

ByteBuffer& ByteBuffer::limit(std::size_t newLimit) {
    if (newLimit > bytes_.size())
        throw IllegalArgumentException("newLimit > capacity: (" + std::to_string(newLimit) + " > " +
                                       std::to_string(bytes_.size()) + ")");
    limit_ = newLimit;
    position_ = std::min(position_, limit_);
    return *this;
}

ByteBuffer& ByteBuffer::clear() noexcept {
    position_ = 0;
    limit_ = bytes_.size();
    return *this;
}

ByteBuffer& ByteBuffer::flip() noexcept {
    limit_ = position_;
    position_ = 0;
    return *this;
}

ByteBuffer& ByteBuffer::rewind() noexcept {
    position_ = 0;
    return *this;
}

std::size_t ByteBuffer::advanceForRead(std::size_t count) {
    if (count > remaining()) throw BufferUnderflowException();
    const std::size_t at = position_;
    position_ += count;
    return at;
}

std::size_t ByteBuffer::advanceForWrite(std::size_t count) {
    if (count > remaining()) throw BufferOverflowException();
    const std::size_t at = position_;
    position_ += count;
    return at;
}

std::size_t ByteBuffer::checkIndex(std::size_t index) const {
    if (index >= limit_)
        throw IndexOutOfBoundsException("Index " + std::to_string(index) +
                                        " out of bounds for length " + std::to_string(limit_));
    return index;
}

std::uint64_t ByteBuffer::getBigEndian(std::size_t count) {
    const std::size_t at = advanceForRead(count);
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < count; ++i) value = value << 8 | bytes_[at + i];
    return value;
}

void ByteBuffer::putBigEndian(std::uint64_t value, std::size_t count) {
    const std::size_t at = advanceForWrite(count);
    for (std::size_t i = count; i-- > 0; value >>= 8)
        bytes_[at + i] = static_cast<std::uint8_t>(value);
}

std::int8_t ByteBuffer::get() {
    return static_cast<std::int8_t>(getBigEndian(1));
}
std::int16_t ByteBuffer::getShort() {
    return static_cast<std::int16_t>(getBigEndian(2));
}
std::int32_t ByteBuffer::getInt() {
    return static_cast<std::int32_t>(getBigEndian(4));
}
std::int64_t ByteBuffer::getLong() {
    return static_cast<std::int64_t>(getBigEndian(8));
}

ByteBuffer& ByteBuffer::get(std::span<std::uint8_t> dst) {
    const std::size_t at = advanceForRead(dst.size());
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at), dst.size(), dst.begin());
    return *this;
}

std::int8_t ByteBuffer::get(std::size_t index) const {
    return static_cast<std::int8_t>(bytes_[checkIndex(index)]);
}

ByteBuffer& ByteBuffer::put(std::int8_t value) {
    putBigEndian(static_cast<std::uint8_t>(value), 1);
    return *this;
}

ByteBuffer& ByteBuffer::putShort(std::int16_t value) {
    putBigEndian(static_cast<std::uint16_t>(value), 2);
    return *this;
}

ByteBuffer& ByteBuffer::putInt(std::int32_t value) {
    putBigEndian(static_cast<std::uint32_t>(value), 4);
    return *this;
}

ByteBuffer& ByteBuffer::putLong(std::int64_t value) {
    putBigEndian(static_cast<std::uint64_t>(value), 8);
    return *this;
}

ByteBuffer& ByteBuffer::put(std::span<const std::uint8_t> src) {
    const std::size_t at = advanceForWrite(src.size());
    std::copy(src.begin(), src.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(at));
    return *this;
}

ByteBuffer& ByteBuffer::put(std::size_t index, std::int8_t value) {
    bytes_[checkIndex(index)] = static_cast<std::uint8_t>(value);
    return *this;
}

std::vector<std::uint8_t> ByteBuffer::takeArray() noexcept {
    std::vector<std::uint8_t> out = std::move(bytes_);
    bytes_.clear();
    position_ = limit_ = 0;
    return out;
}

}  // namespace platform::lang
