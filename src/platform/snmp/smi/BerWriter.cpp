#include "platform/snmp/smi/BerWriter.h"

#include <algorithm>

namespace platform::snmp::smi {

std::size_t BerWriter::lengthOctets(std::size_t length) noexcept {
    if (length < 0x80) return 1;
    std::size_t n = 1;
    while (length > 0) {
        ++n;
        length >>= 8;
    }
    return n;
}

void BerWriter::writeHeader(std::uint8_t tag, std::size_t length) {
    out_.push_back(tag);
    if (length < 0x80) {
        out_.push_back(static_cast<std::uint8_t>(length));
        return;
    }
    const std::size_t count = lengthOctets(length) - 1;
    out_.push_back(static_cast<std::uint8_t>(0x80 | count));
    for (std::size_t i = count; i-- > 0;)
        out_.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
}

void BerWriter::writeBytes(std::span<const std::uint8_t> bytes) {
    out_.insert(out_.end(), bytes.begin(), bytes.end());
}

void BerWriter::writePrimitive(std::uint8_t tag, std::span<const std::uint8_t> contents) {
    writeHeader(tag, contents.size());
    writeBytes(contents);
}

void BerWriter::writeSigned(std::uint8_t tag, std::int64_t value) {
    std::size_t count = 8;
    // Drop leading octets that only repeat the sign bit of the next one.
    while (count > 1) {
        const auto top =
            static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * (count - 1)));
        const auto next =
            static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * (count - 2)));
        if ((top == 0x00 && !(next & 0x80)) || (top == 0xFF && (next & 0x80))) {
            --count;
        } else {
            break;
        }
    }
    writeHeader(tag, count);
    for (std::size_t i = count; i-- > 0;) {
        out_.push_back(static_cast<std::uint8_t>(static_cast<std::uint64_t>(value) >> (8 * i)));
    }
}

void BerWriter::writeUnsigned(std::uint8_t tag, std::uint64_t value) {
    std::size_t count = 1;
    while (count < 8 && (value >> (8 * count)) != 0) ++count;
    const bool pad = (value >> (8 * (count - 1))) & 0x80;
    writeHeader(tag, count + (pad ? 1 : 0));
    if (pad) out_.push_back(0x00);
    for (std::size_t i = count; i-- > 0;)
        out_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::size_t BerWriter::begin(std::uint8_t tag) {
    out_.push_back(tag);
    out_.push_back(0);  // length placeholder, widened by end() when needed
    return out_.size();
}

void BerWriter::end(std::size_t mark) {
    const std::size_t length = out_.size() - mark;
    if (length < 0x80) {
        out_[mark - 1] = static_cast<std::uint8_t>(length);
        return;
    }
    const std::size_t count = lengthOctets(length) - 1;
    out_[mark - 1] = static_cast<std::uint8_t>(0x80 | count);
    out_.insert(out_.begin() + static_cast<std::ptrdiff_t>(mark), count, 0);
    for (std::size_t i = 0; i < count; ++i) {
        out_[mark + i] = static_cast<std::uint8_t>(length >> (8 * (count - 1 - i)));
    }
}

}  // namespace platform::snmp::smi
