// UTF-8 helpers: the system keeps text as UTF-8, while Java semantics speak of UTF-16.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::lang {

constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

// Decodes one code point at `pos` and advances it; invalid or truncated sequences, overlong
// forms and surrogates yield U+FFFD and advance by one byte.
char32_t nextCodePoint(std::string_view utf8, std::size_t& pos);

// Appends the UTF-8 form of a code point (surrogates and values above U+10FFFF become U+FFFD).
void appendUtf8(std::string& out, char32_t cp);

// The text with every invalid sequence replaced by U+FFFD.
std::string sanitizeUtf8(std::string_view utf8);

bool isValidUtf8(std::string_view utf8);

// Calls f(unit) for every UTF-16 code unit of the text.
template <class F>
void forEachUtf16Unit(std::string_view utf8, F&& f) {
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t cp = nextCodePoint(utf8, pos);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            f(static_cast<char16_t>(0xD800 + (cp >> 10)));
            f(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            f(static_cast<char16_t>(cp));
        }
    }
}

// ISO-8859-1 bytes to UTF-8 text, and UTF-8 text to ISO-8859-1 ('?' for what it lacks).
std::string latin1ToUtf8(std::string_view latin1);
std::string utf8ToLatin1(std::string_view utf8);

}  // namespace platform::lang
