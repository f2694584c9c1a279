// Appends BER encodings to a byte buffer. Constructed values are opened with begin() and closed
// with end(), which writes their definite length once the contents are known.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform::snmp::smi {

class BerWriter {
  public:
    BerWriter() = default;
    explicit BerWriter(std::size_t reserve) { out_.reserve(reserve); }

    // Tag and definite length of a value whose contents follow.
    void writeHeader(std::uint8_t tag, std::size_t length);
    void writeBytes(std::span<const std::uint8_t> bytes);
    void writeByte(std::uint8_t b) { out_.push_back(b); }
    // A whole primitive value.
    void writePrimitive(std::uint8_t tag, std::span<const std::uint8_t> contents);
    // Minimal two's-complement integer with the given tag.
    void writeSigned(std::uint8_t tag, std::int64_t value);
    // Unsigned integer with the given tag; a leading zero octet keeps it positive.
    void writeUnsigned(std::uint8_t tag, std::uint64_t value);

    // Opens a constructed value; returns the mark to close it with.
    std::size_t begin(std::uint8_t tag);
    void end(std::size_t mark);

    std::size_t size() const noexcept { return out_.size(); }
    const std::vector<std::uint8_t>& bytes() const noexcept { return out_; }
    std::vector<std::uint8_t> take() noexcept { return std::move(out_); }

    // Octets a definite length of this size takes.
    static std::size_t lengthOctets(std::size_t length) noexcept;

  private:
    std::vector<std::uint8_t> out_;
};

}  // namespace platform::snmp::smi
