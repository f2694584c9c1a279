#include "platform/objectstream/ModifiedUtf8.h"

#include "platform/lang/Text.h"
#include "platform/objectstream/StreamExceptions.h"

namespace platform::objectstream {

namespace {

std::size_t unitLength(char16_t unit) noexcept {
    if (unit >= 0x01 && unit <= 0x7F) return 1;
    if (unit <= 0x7FF) return 2;
    return 3;
}

std::uint8_t* putUnit(char16_t unit, std::uint8_t* out) noexcept {
    if (unit >= 0x01 && unit <= 0x7F) {
        *out++ = static_cast<std::uint8_t>(unit);
    } else if (unit <= 0x7FF) {
        *out++ = static_cast<std::uint8_t>(0xC0 | (unit >> 6));
        *out++ = static_cast<std::uint8_t>(0x80 | (unit & 0x3F));
    } else {
        *out++ = static_cast<std::uint8_t>(0xE0 | (unit >> 12));
        *out++ = static_cast<std::uint8_t>(0x80 | ((unit >> 6) & 0x3F));
        *out++ = static_cast<std::uint8_t>(0x80 | (unit & 0x3F));
    }
    return out;
}

[[noreturn]] void malformed(std::size_t at) {
    throw UTFDataFormatException("malformed input around byte " + std::to_string(at));
}

}  // namespace

std::size_t modifiedUtf8Length(std::string_view utf8) noexcept {
    std::size_t length = 0;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const auto byte = static_cast<unsigned char>(utf8[pos]);
        if (byte != 0 && byte < 0x80) {
            ++length;
            ++pos;
            continue;
        }
        const char32_t cp = lang::nextCodePoint(utf8, pos);
        if (cp >= 0x10000)
            length += 6;
        else
            length += unitLength(static_cast<char16_t>(cp));
    }
    return length;
}

void encodeModifiedUtf8(std::string_view utf8, std::uint8_t* out) noexcept {
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const auto byte = static_cast<unsigned char>(utf8[pos]);
        if (byte != 0 && byte < 0x80) {
            *out++ = byte;
            ++pos;
            continue;
        }
        char32_t cp = lang::nextCodePoint(utf8, pos);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out = putUnit(static_cast<char16_t>(0xD800 + (cp >> 10)), out);
            out = putUnit(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)), out);
        } else {
            out = putUnit(static_cast<char16_t>(cp), out);
        }
    }
}

std::string decodeModifiedUtf8(std::span<const std::uint8_t> bytes) {
    std::string text;
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n && bytes[i] != 0 && bytes[i] < 0x80) ++i;
    text.reserve(n);
    text.assign(reinterpret_cast<const char*>(bytes.data()), i);
    char16_t pendingHigh = 0;  // a high surrogate waiting for its low half
    const auto flushHigh = [&] {
        if (pendingHigh != 0) lang::appendUtf8(text, lang::REPLACEMENT_CHARACTER);
        pendingHigh = 0;
    };
    while (i < n) {
        const std::uint8_t b = bytes[i];
        char16_t unit;
        if (b < 0x80) {
            unit = b;
            i += 1;
        } else if ((b & 0xE0) == 0xC0) {
            if (i + 1 >= n || (bytes[i + 1] & 0xC0) != 0x80) malformed(i);
            unit = static_cast<char16_t>(((b & 0x1F) << 6) | (bytes[i + 1] & 0x3F));
            i += 2;
        } else if ((b & 0xF0) == 0xE0) {
            if (i + 2 >= n || (bytes[i + 1] & 0xC0) != 0x80 || (bytes[i + 2] & 0xC0) != 0x80)
                malformed(i);
            unit = static_cast<char16_t>(((b & 0x0F) << 12) | ((bytes[i + 1] & 0x3F) << 6) |
                                         (bytes[i + 2] & 0x3F));
            i += 3;
        } else {
            malformed(i);
        }
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            flushHigh();
            pendingHigh = unit;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            if (pendingHigh != 0) {
                lang::appendUtf8(text, 0x10000 +
                                           ((static_cast<char32_t>(pendingHigh) - 0xD800) << 10) +
                                           (unit - 0xDC00));
                pendingHigh = 0;
            } else {
                lang::appendUtf8(text, lang::REPLACEMENT_CHARACTER);
            }
        } else {
            flushHigh();
            if (unit < 0x80)
                text.push_back(static_cast<char>(unit));
            else
                lang::appendUtf8(text, unit);
        }
    }
    flushHigh();
    return text;
}

}  // namespace platform::objectstream
