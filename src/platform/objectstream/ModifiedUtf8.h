// Modified UTF-8, the text encoding of object streams: UTF-16 code units, NUL as C0 80 and
// characters outside the basic plane as two three-byte surrogates. Our texts are UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform::objectstream {

// The encoded length of UTF-8 text (invalid sequences count as U+FFFD).
std::size_t modifiedUtf8Length(std::string_view utf8) noexcept;

// Writes the encoding of `utf8` to `out`, which must hold modifiedUtf8Length(utf8) bytes.
void encodeModifiedUtf8(std::string_view utf8, std::uint8_t* out) noexcept;

// Decodes modified UTF-8 to UTF-8. Surrogate pairs become one character; a lone surrogate has
// no UTF-8 form and becomes U+FFFD. Throws UTFDataFormatException for malformed bytes.
std::string decodeModifiedUtf8(std::span<const std::uint8_t> bytes);

}  // namespace platform::objectstream
