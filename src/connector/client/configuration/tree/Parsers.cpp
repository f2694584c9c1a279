#include "connector/client/configuration/tree/Parsers.h"

#include <limits>
#include <string>

namespace connector::client::configuration::tree {

std::int32_t Parsers::parseInt(std::string_view text) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty())
        throw NumberFormatException("Not a decimal integer: \"" + std::string(text) + "\"");
    // Accumulated as a negative number, which holds the whole 32-bit range.
    constexpr std::int64_t MIN = std::numeric_limits<std::int32_t>::min();
    std::int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9')
            throw NumberFormatException("Not a decimal integer: \"" + std::string(text) + "\"");
        value = value * 10 - (c - '0');
        if (value < MIN)
            throw NumberFormatException("Outside the 32-bit range: \"" + std::string(text) + "\"");
    }
    if (!negative) {
        if (value == MIN)
            throw NumberFormatException("Outside the 32-bit range: \"" + std::string(text) + "\"");
        value = -value;
    }
    return static_cast<std::int32_t>(value);
}

std::shared_ptr<const Parser<std::int32_t>> Parsers::integer() {
    static const std::shared_ptr<const Parser<std::int32_t>> parser = valueOf(&Parsers::parseInt);
    return parser;
}

}  // namespace connector::client::configuration::tree
