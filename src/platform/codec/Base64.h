// Base64 in the RFC 4648 basic alphabet. The decoder is strict: stored cipher texts come from
// files people edit, and a lenient decoder would turn a damaged value into other bytes instead
// of a clear failure.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform::codec {

class Base64 {
  public:
    // The padded encoding, without line breaks.
    static std::string encode(std::span<const std::uint8_t> bytes);
    static std::string encode(std::string_view bytes);

    // Accepts the basic alphabet with or without the final "=" padding. Anything else (blanks,
    // line breaks, the URL alphabet, misplaced or partial padding, a dangling character, unused
    // bits that are not zero) throws platform::lang::IllegalArgumentException.
    static std::vector<std::uint8_t> decode(std::string_view text);
};

}  // namespace platform::codec
