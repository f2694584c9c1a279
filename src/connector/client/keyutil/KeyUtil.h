// The enrolment key: 16 letters A-Z that name the enrolment server. Reading from the left, five
// letters of prefix, seven of IPv4 address, three of port and one check letter. Prefix, address
// and port are unsigned base-26 numbers, most significant digit first, zero-padded to their
// width; the check value is |(prefix * address * port) rem 26| in wrapping 32-bit signed
// arithmetic.
//
// How digits become letters (whatever makes keys must use the same two rules):
// - Substitution: digit d is the letter SUBSTITUTION[d].
// - Shift: each address and port letter is then moved forward cyclically in the alphabet by
//   shift(k, i) = k * (2i + 1) mod 26 places, where i is the letter's position within its part
//   (from 0) and k = (prefix mod 25) + 1. The prefix and the check letter use k = 0, so they
//   are not moved.
//
// The key is a secret until it is used: texts that name it show only mask(key).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "connector/client/keyutil/AddressInfo.h"

namespace connector::client::keyutil {

class KeyUtil {
  public:
    static constexpr int ENCODING_BASE = 26;
    static constexpr int KEY_LENGTH = 16;
    static constexpr int PREFIX_LENGTH = 5;
    static constexpr int IP_LENGTH = 7;
    static constexpr int PORT_LENGTH = 3;
    static constexpr int CHECKSUM_LENGTH = 1;
    // The letter of each digit value 0 to 25.
    static constexpr std::string_view SUBSTITUTION = "KQFZMBXRWAHDUJCLVNYGTOESIP";

    KeyUtil() = delete;

    // The key file's text reduced to its letters in upper case. Throws RuntimeException
    // "Invalid key, should be 16 characters length: <masked letters> and contain letters only"
    // unless exactly 16 remain.
    static std::string normalizeKey(std::string_view key);

    // The server a canonical key names. Throws NumberFormatException "String value <digits>
    // exceeds range of unsigned int." when the address part is 2^32 or more, RuntimeException
    // "ChecksumError for value: <masked key>" for a wrong check letter, and
    // IllegalArgumentException (with the normalizeKey text) for a text that is no canonical key.
    static AddressInfo getAddress(std::string_view normalizedKey);

    // The first five characters, then one "*" for each further character.
    static std::string mask(std::string_view text);

  private:
    static std::uint32_t destringifyAlphabetic(std::string_view text, int baseOffset);
    static std::string stringifyAlphabetic(std::uint32_t number, int length, int baseOffset);
    static int decodeCharacter(char letter, int offset);
    static char encodeCharacter(int digit, int offset);
    static std::uint32_t parseUnsignedInt(std::string_view text, int radix);
    static std::string toUnsignedString(std::uint32_t value, int radix);
    static int shiftBase(std::uint32_t prefix);
    static int shift(int baseOffset, int position);
};

}  // namespace connector::client::keyutil
