// Message formatting for log records: "{0}"-style elements replaced by parameters, with
// apostrophes quoting, as the platform's message-format rules define them (English locale).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/logging/LogParam.h"

namespace platform::logging {

class MessageFormat {
  public:
    // Formats the pattern: "{n}" and "{n,number}" show parameter n (numbers grouped),
    // "{n,number,integer}" rounds to a whole number, "''" is an apostrophe and '...' quotes.
    // An element without a parameter stays "{n}". Throws platform::lang::IllegalArgumentException
    // for a malformed pattern (unmatched braces, a bad argument number, an unknown format type).
    static std::string format(std::string_view pattern, std::span<const LogParam> parameters);
};

// The message a formatter shows for a record: the text unchanged without parameters, or when
// it holds none of "{0", "{1", "{2", "{3", or when formatting fails; otherwise formatted.
std::string formatLogMessage(std::string_view text, std::span<const LogParam> parameters);

// A number as the English number format shows it: digit groups of three, at most three
// fraction digits rounded half-even, "NaN" and "∞" for the special values.
std::string formatNumber(std::int64_t value);
std::string formatNumber(std::uint64_t value);
std::string formatNumber(double value);
// The same rounded to a whole number (half-even), as "{0,number,integer}" shows it.
std::string formatInteger(double value);

}  // namespace platform::logging
