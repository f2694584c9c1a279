#include "platform/codec/Base64.h"

#include <array>

#include "platform/lang/Exceptions.h"

namespace platform::codec {
namespace {

constexpr std::string_view ALPHABET =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::int8_t INVALID = -1;

constexpr std::array<std::int8_t, 256> makeDecodeTable() {
    std::array<std::int8_t, 256> table{};
    for (auto& entry : table) entry = INVALID;
    for (std::size_t i = 0; i < ALPHABET.size(); ++i)
        table[static_cast<unsigned char>(ALPHABET[i])] = static_cast<std::int8_t>(i);
    return table;
}

constexpr std::array<std::int8_t, 256> DECODE = makeDecodeTable();

[[noreturn]] void refuse(std::string text) {
    throw lang::IllegalArgumentException("Invalid Base64 text: " + std::move(text));
}

std::string hexByte(unsigned char c) {
    constexpr std::string_view digits = "0123456789ABCDEF";
    return std::string("0x") + digits[c >> 4] + digits[c & 0xF];
}

}  // namespace

std::string Base64::encode(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
        out += ALPHABET[v >> 18];
        out += ALPHABET[v >> 12 & 0x3F];
        out += ALPHABET[v >> 6 & 0x3F];
        out += ALPHABET[v & 0x3F];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        const std::uint32_t v = bytes[i] << 16;
        out += ALPHABET[v >> 18];
        out += ALPHABET[v >> 12 & 0x3F];
        out += "==";
    } else if (rest == 2) {
        const std::uint32_t v = bytes[i] << 16 | bytes[i + 1] << 8;
        out += ALPHABET[v >> 18];
        out += ALPHABET[v >> 12 & 0x3F];
        out += ALPHABET[v >> 6 & 0x3F];
        out += '=';
    }
    return out;
}

std::string Base64::encode(std::string_view bytes) {
    return encode(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::vector<std::uint8_t> Base64::decode(std::string_view text) {
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    const std::string_view data = text.substr(0, text.size() - padding);
    const std::size_t tail = data.size() % 4;
    if (tail == 1) refuse("a final group of one character holds no whole byte");
    if (padding > 0 && tail + padding != 4) refuse("the padding does not complete the last group");

    std::vector<std::uint8_t> out;
    out.reserve(data.size() / 4 * 3 + 2);
    std::uint32_t bits = 0;
    int count = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        const std::int8_t v = DECODE[c];
        if (v == INVALID)
            refuse("character " + hexByte(c) + " at index " + std::to_string(i) +
                   " is not in the alphabet");
        bits = bits << 6 | static_cast<std::uint32_t>(v);
        if (++count == 4) {
            out.push_back(static_cast<std::uint8_t>(bits >> 16));
            out.push_back(static_cast<std::uint8_t>(bits >> 8));
            out.push_back(static_cast<std::uint8_t>(bits));
            bits = 0;
            count = 0;
        }
    }
    // A canonical encoder leaves the bits after the last whole byte zero; other bits mean the
    // text was altered.
    if (count == 2) {
        if (bits & 0xF) refuse("the last character carries bits beyond the data");
        out.push_back(static_cast<std::uint8_t>(bits >> 4));
    } else if (count == 3) {
        if (bits & 0x3) refuse("the last character carries bits beyond the data");
        out.push_back(static_cast<std::uint8_t>(bits >> 10));
        out.push_back(static_cast<std::uint8_t>(bits >> 2));
    }
    return out;
}

}  // namespace platform::codec
