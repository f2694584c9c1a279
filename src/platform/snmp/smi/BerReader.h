// A bounds-checked cursor over BER bytes from the outside world: definite lengths only, every
// length checked against the bytes that are left, nothing read past the end. Every fault is an
// IOException naming what was wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform::snmp::smi {

class BerReader {
  public:
    struct Header {
        std::uint8_t tag;
        std::size_t length;
    };

    explicit BerReader(std::span<const std::uint8_t> bytes) noexcept : bytes_(bytes) {}

    bool atEnd() const noexcept { return pos_ == bytes_.size(); }
    std::size_t remaining() const noexcept { return bytes_.size() - pos_; }
    std::size_t position() const noexcept { return pos_; }

    // The next tag without consuming it.
    std::uint8_t peekTag() const;
    // A tag (single-byte form) and a definite length that fits in the remaining bytes.
    Header readHeader();
    // The next `length` bytes.
    std::span<const std::uint8_t> readBytes(std::size_t length);
    // A constructed value with the expected tag: a reader over its contents; this reader moves
    // past it.
    BerReader readConstructed(std::uint8_t expectedTag);
    // A primitive value with the expected tag: its contents.
    std::span<const std::uint8_t> readPrimitive(std::uint8_t expectedTag);
    // An INTEGER (or another integer-coded tag) that fits in 32 signed bits.
    std::int32_t readInt32(std::uint8_t expectedTag);

    // Two's-complement contents as a signed value; at most 8 bytes of significance.
    static std::int64_t decodeSigned(std::span<const std::uint8_t> contents);
    // Contents of an unsigned integer type: a redundant leading zero octet is accepted, and a
    // value an agent sent in signed form is taken as the same bits modulo 2^(8*width).
    static std::uint64_t decodeUnsigned(std::span<const std::uint8_t> contents,
                                        std::size_t widthBytes);

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t pos_ = 0;
};

}  // namespace platform::snmp::smi
