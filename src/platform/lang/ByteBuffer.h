// A fixed-capacity byte array with a position and a limit, read and written at the position in
// big-endian order, with the bounds rules of java.nio.ByteBuffer: a relative read past the limit
// is an underflow, a relative write past the limit an overflow; nothing is read or written then.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/lang/Exceptions.h"

namespace platform::lang {

using BufferUnderflowException = Failure<"java.nio.BufferUnderflowException", RuntimeException>;
using BufferOverflowException = Failure<"java.nio.BufferOverflowException", RuntimeException>;

class ByteBuffer {
  public:
    // A zero-filled buffer: position 0, limit = capacity.
    static ByteBuffer allocate(std::size_t capacity);
    // A buffer over the given bytes: position 0, limit = capacity = the bytes' count.
    static ByteBuffer wrap(std::vector<std::uint8_t> bytes);
    // A buffer over the given bytes with position `offset` and limit `offset + length`.
    static ByteBuffer wrap(std::vector<std::uint8_t> bytes, std::size_t offset, std::size_t length);

    std::size_t capacity() const noexcept { return bytes_.size(); }
    std::size_t position() const noexcept { return position_; }
    std::size_t limit() const noexcept { return limit_; }
    std::size_t remaining() const noexcept { return limit_ - position_; }
    bool hasRemaining() const noexcept { return position_ < limit_; }

    // Fails with IllegalArgumentException beyond the limit.
    ByteBuffer& position(std::size_t newPosition);
    // Fails with IllegalArgumentException beyond the capacity; a position past it moves back.
    ByteBuffer& limit(std::size_t newLimit);
    // Position 0, limit = capacity; the bytes stay.
    ByteBuffer& clear() noexcept;
    // Limit = position, position 0: switches from writing to reading what was written.
    ByteBuffer& flip() noexcept;
    // Position 0, limit unchanged.
    ByteBuffer& rewind() noexcept;

    // Relative reads at the position; BufferUnderflowException when too few bytes remain.
    std::int8_t get();
    std::int16_t getShort();
    std::int32_t getInt();
    std::int64_t getLong();
    // Fills all of `dst`.
    ByteBuffer& get(std::span<std::uint8_t> dst);
    // Absolute read; IndexOutOfBoundsException at or beyond the limit.
    std::int8_t get(std::size_t index) const;

    // Relative writes at the position; BufferOverflowException when too little room remains.
    ByteBuffer& put(std::int8_t value);
    ByteBuffer& putShort(std::int16_t value);
    ByteBuffer& putInt(std::int32_t value);
    ByteBuffer& putLong(std::int64_t value);
    ByteBuffer& put(std::span<const std::uint8_t> src);
    // Absolute write; IndexOutOfBoundsException at or beyond the limit.
    ByteBuffer& put(std::size_t index, std::int8_t value);

    // The whole backing array, independent of position and limit.
    std::span<const std::uint8_t> array() const noexcept { return bytes_; }
    std::span<std::uint8_t> array() noexcept { return bytes_; }
    // Moves the backing array out; the buffer is left empty (capacity 0).
    std::vector<std::uint8_t> takeArray() noexcept;

  private:
    explicit ByteBuffer(std::vector<std::uint8_t> bytes);
    // The position before advancing by `count`, after checking the bytes are there.
    std::size_t advanceForRead(std::size_t count);
    std::size_t advanceForWrite(std::size_t count);
    std::size_t checkIndex(std::size_t index) const;
    void putBigEndian(std::uint64_t value, std::size_t count);
    std::uint64_t getBigEndian(std::size_t count);

    std::vector<std::uint8_t> bytes_;
    std::size_t position_ = 0;
    std::size_t limit_ = 0;
};

}  // namespace platform::lang
