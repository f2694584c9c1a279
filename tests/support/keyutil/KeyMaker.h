// Makes enrolment keys for tests, the way the service that issues them does: written from the
// key rules themselves rather than from the decoder, so that a test of the two catches a
// decoder that strays from the rules.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace support::keyutil {

class KeyMaker {
  public:
    // digit value -> letter
    static constexpr std::string_view LETTERS = "KQFZMBXRWAHDUJCLVNYGTOESIP";

    // `address` may exceed 32 bits (up to 26^7 - 1) to make keys the decoder must refuse;
    // `check` replaces the right check letter.
    static std::string make(std::uint32_t prefix, std::uint64_t address, std::uint32_t port,
                            std::optional<char> check = std::nullopt) {
        if (prefix >= power(5) || address >= power(7) || port >= power(3)) {
            throw std::invalid_argument("value does not fit its part");
        }
        const int base = static_cast<int>(prefix % 25) + 1;
        std::string key = part(prefix, 5, 0) + part(address, 7, base) + part(port, 3, base);
        const auto product = static_cast<std::int32_t>(static_cast<std::uint32_t>(prefix) *
                                                       static_cast<std::uint32_t>(address) * port);
        key += check.value_or(LETTERS[static_cast<std::size_t>(std::abs(product % 26))]);
        return key;
    }

    // A key for a dotted IPv4 address text.
    static std::string make(std::uint32_t prefix, std::string_view dotted, std::uint32_t port) {
        std::uint32_t address = 0;
        std::size_t pos = 0;
        for (int octet = 0; octet < 4; ++octet) {
            const std::size_t end = dotted.find('.', pos);
            const std::string number(dotted.substr(pos, end - pos));
            address = address << 8 | static_cast<std::uint32_t>(std::stoul(number));
            pos = end + 1;
        }
        return make(prefix, address, port);
    }

    // The part's letters before the shift: the plain substitution of its digits.
    static std::string digitsOf(std::uint64_t value, int width) { return part(value, width, 0); }

  private:
    static std::uint64_t power(int exponent) {
        std::uint64_t result = 1;
        for (int i = 0; i < exponent; ++i) result *= 26;
        return result;
    }

    static std::string part(std::uint64_t value, int width, int base) {
        std::string letters(static_cast<std::size_t>(width), 'A');
        for (int i = width - 1; i >= 0; --i) {
            const int digit = static_cast<int>(value % 26);
            value /= 26;
            const int moved =
                (LETTERS[static_cast<std::size_t>(digit)] - 'A' + base * (2 * i + 1)) % 26;
            letters[static_cast<std::size_t>(i)] = static_cast<char>('A' + moved);
        }
        return letters;
    }
};

}  // namespace support::keyutil
