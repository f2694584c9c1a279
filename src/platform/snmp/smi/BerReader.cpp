#include "platform/snmp/smi/BerReader.h"

#include <string>

#include "platform/lang/Exceptions.h"

namespace platform::snmp::smi {

namespace {

[[noreturn]] void fail(const std::string& text) {
    throw lang::IOException(text);
}

std::string hexByte(std::uint8_t b) {
    static constexpr char digits[] = "0123456789abcdef";
    return std::string{'0', 'x', digits[b >> 4], digits[b & 0xF]};
}

}  // namespace

std::uint8_t BerReader::peekTag() const {
    if (atEnd()) fail("Unexpected end of BER input");
    return bytes_[pos_];
}

BerReader::Header BerReader::readHeader() {
    if (remaining() < 2) fail("Truncated BER header");
    const std::uint8_t tag = bytes_[pos_++];
    if ((tag & 0x1F) == 0x1F) fail("Multi-byte BER tags are not supported: " + hexByte(tag));
    const std::uint8_t first = bytes_[pos_++];
    std::size_t length = 0;
    if (first < 0x80) {
        length = first;
    } else if (first == 0x80) {
        fail("Indefinite BER length is not supported");
    } else {
        const std::size_t count = first & 0x7F;
        if (count > 4) fail("BER length of " + std::to_string(count) + " octets is not supported");
        if (remaining() < count) fail("Truncated BER length");
        for (std::size_t i = 0; i < count; ++i) length = (length << 8) | bytes_[pos_++];
    }
    if (length > remaining()) {
        fail("BER length " + std::to_string(length) + " exceeds the " +
             std::to_string(remaining()) + " bytes left");
    }
    return {tag, length};
}

std::span<const std::uint8_t> BerReader::readBytes(std::size_t length) {
    if (length > remaining()) fail("Truncated BER contents");
    auto out = bytes_.subspan(pos_, length);
    pos_ += length;
    return out;
}

BerReader BerReader::readConstructed(std::uint8_t expectedTag) {
    return BerReader(readPrimitive(expectedTag));
}

std::span<const std::uint8_t> BerReader::readPrimitive(std::uint8_t expectedTag) {
    const Header header = readHeader();
    if (header.tag != expectedTag) {
        fail("Expected BER tag " + hexByte(expectedTag) + " but found " + hexByte(header.tag));
    }
    return readBytes(header.length);
}

std::int32_t BerReader::readInt32(std::uint8_t expectedTag) {
    const std::int64_t value = decodeSigned(readPrimitive(expectedTag));
    if (value < INT32_MIN || value > INT32_MAX) fail("Integer value out of 32-bit range");
    return static_cast<std::int32_t>(value);
}

std::int64_t BerReader::decodeSigned(std::span<const std::uint8_t> contents) {
    if (contents.empty()) fail("Empty BER integer");
    // Skip sign-extension octets an encoder may have left; what remains must fit 64 bits.
    std::size_t start = 0;
    while (start + 1 < contents.size() &&
           ((contents[start] == 0x00 && !(contents[start + 1] & 0x80)) ||
            (contents[start] == 0xFF && (contents[start + 1] & 0x80)))) {
        ++start;
    }
    if (contents.size() - start > 8) fail("BER integer too large");
    std::uint64_t value = (contents[start] & 0x80) ? ~std::uint64_t{0} : 0;
    for (std::size_t i = start; i < contents.size(); ++i) value = (value << 8) | contents[i];
    return static_cast<std::int64_t>(value);
}

std::uint64_t BerReader::decodeUnsigned(std::span<const std::uint8_t> contents,
                                        std::size_t widthBytes) {
    if (contents.empty()) fail("Empty BER integer");
    std::size_t start = 0;
    while (start + 1 < contents.size() && contents[start] == 0x00) ++start;
    const bool negative = start == 0 && (contents[0] & 0x80);
    std::size_t significant = contents.size() - start;
    if (negative) {
        // Sign-extension octets of a negative encoding carry no value bits.
        while (significant > 1 && contents[start] == 0xFF && (contents[start + 1] & 0x80)) {
            ++start;
            --significant;
        }
    }
    if (significant > widthBytes) {
        fail("BER unsigned integer wider than " + std::to_string(widthBytes * 8) + " bits");
    }
    std::uint64_t value = negative ? ~std::uint64_t{0} : 0;
    for (std::size_t i = start; i < contents.size(); ++i) value = (value << 8) | contents[i];
    if (widthBytes < 8) value &= (std::uint64_t{1} << (widthBytes * 8)) - 1;
    return value;
}

}  // namespace platform::snmp::smi
