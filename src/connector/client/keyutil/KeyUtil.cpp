#include "connector/client/keyutil/KeyUtil.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "platform/lang/Exceptions.h"
#include "platform/lang/NumberFormatException.h"
#include "platform/lang/Text.h"

namespace connector::client::keyutil {

namespace {

using platform::lang::IllegalArgumentException;
using platform::lang::NumberFormatException;
using platform::lang::RuntimeException;

constexpr std::size_t MASK_VISIBLE = 5;
constexpr std::uint64_t UNSIGNED_INT_LIMIT = std::uint64_t{1} << 32;

constexpr bool isUpperLetter(char c) {
    return c >= 'A' && c <= 'Z';
}

// Letter index to digit value: the inverse of the substitution, -1 where none.
constexpr std::array<int, 26> inverseSubstitution() {
    std::array<int, 26> inverse{};
    inverse.fill(-1);
    for (std::size_t digit = 0; digit < KeyUtil::SUBSTITUTION.size(); ++digit) {
        inverse[static_cast<std::size_t>(KeyUtil::SUBSTITUTION[digit] - 'A')] =
            static_cast<int>(digit);
    }
    return inverse;
}

constexpr std::array<int, 26> INVERSE = inverseSubstitution();

constexpr bool isPermutation() {
    if (KeyUtil::SUBSTITUTION.size() != 26) return false;
    for (int digit : INVERSE) {
        if (digit < 0) return false;
    }
    return true;
}
static_assert(isPermutation(), "the substitution must use every letter once");
static_assert(KeyUtil::PREFIX_LENGTH + KeyUtil::IP_LENGTH + KeyUtil::PORT_LENGTH +
                  KeyUtil::CHECKSUM_LENGTH ==
              KeyUtil::KEY_LENGTH);

// Digits as Java writes them in a radix up to 36, but in upper case: 0-9, then A-Z.
char digitCharacter(int value) {
    return static_cast<char>(value < 10 ? '0' + value : 'A' + (value - 10));
}

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    return -1;
}

std::string lengthError(std::string_view letters) {
    return "Invalid key, should be 16 characters length: " + KeyUtil::mask(letters) +
           " and contain letters only";
}

std::string dottedAddress(std::uint32_t address) {
    std::string text;
    for (int shiftBits = 24; shiftBits >= 0; shiftBits -= 8) {
        if (!text.empty()) text += '.';
        text += std::to_string((address >> shiftBits) & 0xFFu);
    }
    return text;
}

}  // namespace

std::string KeyUtil::normalizeKey(std::string_view key) {
    std::string letters;
    for (char c : key) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        // Bytes of multi-byte UTF-8 sequences and UTF-16 zero bytes are never ASCII letters,
        // so working on bytes drops exactly the characters that are not A-Z.
        if (isUpperLetter(c)) letters += c;
    }
    if (letters.size() != static_cast<std::size_t>(KEY_LENGTH)) {
        throw RuntimeException(lengthError(letters));
    }
    return letters;
}

AddressInfo KeyUtil::getAddress(std::string_view normalizedKey) {
    const bool canonical = normalizedKey.size() == static_cast<std::size_t>(KEY_LENGTH) &&
                           std::all_of(normalizedKey.begin(), normalizedKey.end(), isUpperLetter);
    if (!canonical) throw IllegalArgumentException(lengthError(normalizedKey));

    std::size_t pos = 0;
    const auto part = [&](int length) {
        std::string_view text = normalizedKey.substr(pos, static_cast<std::size_t>(length));
        pos += static_cast<std::size_t>(length);
        return text;
    };
    const std::string_view prefixPart = part(PREFIX_LENGTH);
    const std::string_view addressPart = part(IP_LENGTH);
    const std::string_view portPart = part(PORT_LENGTH);
    const std::string_view checkPart = part(CHECKSUM_LENGTH);

    const std::uint32_t prefix = destringifyAlphabetic(prefixPart, 0);
    const int base = shiftBase(prefix);
    const std::uint32_t address = destringifyAlphabetic(addressPart, base);
    const std::uint32_t port = destringifyAlphabetic(portPart, base);

    // Java int arithmetic: the product wraps at 32 bits and the remainder keeps its sign.
    const auto product = static_cast<std::int32_t>(prefix * address * port);
    const auto check = static_cast<std::uint32_t>(std::abs(product % ENCODING_BASE));
    if (stringifyAlphabetic(check, CHECKSUM_LENGTH, 0) != checkPart) {
        throw RuntimeException("ChecksumError for value: " + mask(normalizedKey));
    }
    return AddressInfo(dottedAddress(address), static_cast<std::int32_t>(port));
}

std::string KeyUtil::mask(std::string_view text) {
    std::string masked;
    std::size_t pos = 0;
    std::size_t characters = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        platform::lang::nextCodePoint(text, pos);
        if (characters++ < MASK_VISIBLE) {
            masked.append(text.substr(start, pos - start));
        } else {
            masked += '*';
        }
    }
    return masked;
}

std::uint32_t KeyUtil::destringifyAlphabetic(std::string_view text, int baseOffset) {
    std::string digits;
    for (std::size_t i = 0; i < text.size(); ++i) {
        digits += digitCharacter(decodeCharacter(text[i], shift(baseOffset, static_cast<int>(i))));
    }
    return parseUnsignedInt(digits, ENCODING_BASE);
}

std::string KeyUtil::stringifyAlphabetic(std::uint32_t number, int length, int baseOffset) {
    std::string digits = toUnsignedString(number, ENCODING_BASE);
    if (digits.size() > static_cast<std::size_t>(length)) {
        throw IllegalArgumentException("Value does not fit in " + std::to_string(length) +
                                       " letters");
    }
    digits.insert(0, static_cast<std::size_t>(length) - digits.size(), '0');
    std::string letters;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        letters += encodeCharacter(digitValue(digits[i]), shift(baseOffset, static_cast<int>(i)));
    }
    return letters;
}

int KeyUtil::decodeCharacter(char letter, int offset) {
    const int shifted = letter - 'A';
    const int unshifted = ((shifted - offset) % ENCODING_BASE + ENCODING_BASE) % ENCODING_BASE;
    return INVERSE[static_cast<std::size_t>(unshifted)];
}

char KeyUtil::encodeCharacter(int digit, int offset) {
    const int letter = SUBSTITUTION[static_cast<std::size_t>(digit)] - 'A';
    const int shifted = ((letter + offset) % ENCODING_BASE + ENCODING_BASE) % ENCODING_BASE;
    return static_cast<char>('A' + shifted);
}

std::uint32_t KeyUtil::parseUnsignedInt(std::string_view text, int radix) {
    std::uint64_t value = 0;
    for (char c : text) {
        const int digit = digitValue(c);
        if (digit < 0 || digit >= radix) {
            throw NumberFormatException("For input string: \"" + std::string(text) + "\"");
        }
        value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
        // Checked per digit so that a long text cannot wrap the 64-bit sum.
        if (value >= UNSIGNED_INT_LIMIT) {
            throw NumberFormatException("String value " + std::string(text) +
                                        " exceeds range of unsigned int.");
        }
    }
    return static_cast<std::uint32_t>(value);
}

std::string KeyUtil::toUnsignedString(std::uint32_t value, int radix) {
    std::string digits;
    do {
        digits.insert(digits.begin(), digitCharacter(static_cast<int>(value % radix)));
        value /= static_cast<std::uint32_t>(radix);
    } while (value != 0);
    return digits;
}

int KeyUtil::shiftBase(std::uint32_t prefix) {
    return static_cast<int>(prefix % 25) + 1;
}

int KeyUtil::shift(int baseOffset, int position) {
    return baseOffset * (2 * position + 1) % ENCODING_BASE;
}

}  // namespace connector::client::keyutil
