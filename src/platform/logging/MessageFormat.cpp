#include "platform/logging/MessageFormat.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/lang/Exceptions.h"

namespace platform::logging {

namespace {

using platform::lang::IllegalArgumentException;

void appendGrouped(std::string& out, std::string_view digits) {
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
}

// Decimal digits of |value| with the decimal point after `pointPos` digits, taken from the
// shortest text that reads back as the value (so 0.1 stays 0.1 and 1e23 is 1 and zeros).
struct Decimal {
    std::string digits;  // no leading zeros unless the value is zero
    int pointPos = 0;
};

Decimal shortestDecimal(double magnitude) {
    char buffer[64];
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    auto e = text.find('e');
    Decimal d;
    for (char c : text.substr(0, e))
        if (c != '.') d.digits += c;
    int exponent = 0;
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(),
                    exponent);
    d.pointPos = exponent + 1;
    return d;
}

// Whether the exact binary value of `magnitude` lies above (1), on (0) or below (-1) the
// decimal tie that its shortest text shows at fraction digit `fractionDigits` + 1.
int compareWithTie(double magnitude, int fractionDigits) {
    // The exact expansion of a double has at most 1074 fraction digits.
    std::vector<char> exact(1500);
    int n = std::snprintf(exact.data(), exact.size(), "%.1100f", magnitude);
    std::string_view text(exact.data(), static_cast<std::size_t>(n));
    auto point = text.find('.');
    std::string_view fraction = text.substr(point + 1);
    std::string_view rest = fraction.substr(static_cast<std::size_t>(fractionDigits));
    if (rest.empty() || rest[0] < '5') return -1;
    if (rest[0] > '5') return 1;
    for (char c : rest.substr(1))
        if (c != '0') return 1;
    return 0;
}

std::string formatDouble(double value, int maxFractionDigits) {
    if (std::isnan(value)) return "NaN";
    std::string out;
    if (std::signbit(value)) out += '-';
    double magnitude = std::fabs(value);
    if (std::isinf(magnitude)) return out + "\u221E";
    Decimal d = shortestDecimal(magnitude);
    if (magnitude == 0) d = Decimal{"0", 1};
    // Digits of the integer part and the fraction, before rounding.
    std::string all = d.digits;
    int pointPos = d.pointPos;
    if (pointPos <= 0) {
        all.insert(0, static_cast<std::size_t>(-pointPos) + 1, '0');
        pointPos = 1;
    }
    if (static_cast<int>(all.size()) < pointPos) all.append(pointPos - all.size(), '0');
    int keep = pointPos + maxFractionDigits;
    if (static_cast<int>(all.size()) > keep) {
        std::string_view dropped = std::string_view(all).substr(static_cast<std::size_t>(keep));
        bool up;
        if (dropped[0] > '5') {
            up = true;
        } else if (dropped[0] < '5') {
            up = false;
        } else if (dropped.find_first_not_of('0', 1) != std::string_view::npos) {
            up = true;
        } else {
            // A tie in the short text: the binary value decides, and only an exact tie goes to
            // the even digit.
            int side = compareWithTie(magnitude, maxFractionDigits);
            up = side > 0 || (side == 0 && keep > 0 && (all[keep - 1] - '0') % 2 == 1);
        }
        all.resize(static_cast<std::size_t>(keep));
        if (up) {
            int i = keep - 1;
            while (i >= 0 && all[i] == '9') all[i--] = '0';
            if (i >= 0) {
                ++all[i];
            } else {
                all.insert(all.begin(), '1');
                ++pointPos;
            }
        }
    }
    std::string_view integer = std::string_view(all).substr(0, static_cast<std::size_t>(pointPos));
    std::string_view fraction = std::string_view(all).substr(static_cast<std::size_t>(pointPos));
    auto firstNonZero = integer.find_first_not_of('0');
    integer = firstNonZero == std::string_view::npos ? std::string_view("0")
                                                     : integer.substr(firstNonZero);
    while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
    appendGrouped(out, integer);
    if (!fraction.empty()) {
        out += '.';
        out += fraction;
    }
    return out;
}

std::string trimLower(std::string_view text) {
    auto begin = text.find_first_not_of(" \t\n\r\f\v");
    if (begin == std::string_view::npos) return {};
    auto end = text.find_last_not_of(" \t\n\r\f\v");
    std::string out(text.substr(begin, end - begin + 1));
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

enum class Style { PLAIN, NUMBER, INTEGER };

struct Element {
    std::size_t offset;  // position in the literal text where the element's output goes
    int argument;
    Style style;
};

Element makeElement(std::size_t offset, const std::string& index, const std::string& type,
                    const std::string& modifier) {
    int argument = 0;
    auto result = std::from_chars(index.data(), index.data() + index.size(), argument);
    if (index.empty() || result.ec != std::errc() || result.ptr != index.data() + index.size())
        throw IllegalArgumentException("can't parse argument number: " + index);
    if (argument < 0) throw IllegalArgumentException("negative argument number: " + index);
    std::string kind = trimLower(type);
    std::string style = trimLower(modifier);
    if (kind.empty()) return {offset, argument, Style::PLAIN};
    if (kind == "number") {
        if (style.empty()) return {offset, argument, Style::NUMBER};
        if (style == "integer") return {offset, argument, Style::INTEGER};
    }
    throw IllegalArgumentException("unknown format type: " + type);
}

}  // namespace

std::string formatNumber(std::int64_t value) {
    std::string out;
    std::uint64_t magnitude =
        value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    if (value < 0) out += '-';
    appendGrouped(out, std::to_string(magnitude));
    return out;
}

std::string formatNumber(std::uint64_t value) {
    std::string out;
    appendGrouped(out, std::to_string(value));
    return out;
}

std::string formatNumber(double value) {
    return formatDouble(value, 3);
}

std::string formatInteger(double value) {
    return formatDouble(value, 0);
}

std::string MessageFormat::format(std::string_view pattern, std::span<const LogParam> parameters) {
    // The same state machine as the platform's pattern parser: part 0 is literal text, parts 1
    // to 3 the index, type and modifier of an element.
    std::string literal;
    std::vector<Element> elements;
    std::string segments[4];
    int part = 0;
    bool inQuote = false;
    int braceStack = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char ch = pattern[i];
        if (part == 0) {
            if (ch == '\'') {
                if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                    literal += ch;
                    ++i;
                } else {
                    inQuote = !inQuote;
                }
            } else if (ch == '{' && !inQuote) {
                part = 1;
                segments[1].clear();
                segments[2].clear();
                segments[3].clear();
            } else {
                literal += ch;
            }
            continue;
        }
        std::string& segment = segments[part];
        if (inQuote) {
            segment += ch;
            if (ch == '\'') inQuote = false;
            continue;
        }
        switch (ch) {
            case ',':
                if (part < 3)
                    ++part;
                else
                    segment += ch;
                break;
            case '{':
                ++braceStack;
                segment += ch;
                break;
            case '}':
                if (braceStack == 0) {
                    part = 0;
                    elements.push_back(
                        makeElement(literal.size(), segments[1], segments[2], segments[3]));
                } else {
                    --braceStack;
                    segment += ch;
                }
                break;
            case ' ':
                // Blanks before the format type are skipped.
                if (part != 2 || !segment.empty()) segment += ch;
                break;
            case '\'':
                inQuote = true;
                segment += ch;
                break;
            default:
                segment += ch;
                break;
        }
    }
    if (braceStack == 0 && part != 0)
        throw IllegalArgumentException("Unmatched braces in the pattern.");

    std::string out;
    std::size_t last = 0;
    for (const Element& element : elements) {
        out.append(literal, last, element.offset - last);
        last = element.offset;
        if (static_cast<std::size_t>(element.argument) >= parameters.size()) {
            out += '{';
            out += std::to_string(element.argument);
            out += '}';
            continue;
        }
        const LogParam& parameter = parameters[static_cast<std::size_t>(element.argument)];
        if (parameter.isNull()) {
            out += "null";
        } else if (element.style == Style::PLAIN) {
            out += parameter.formatted();
        } else if (!parameter.isNumber()) {
            throw IllegalArgumentException("Cannot format given Object as a Number");
        } else {
            out += parameter.formatted(element.style == Style::INTEGER);
        }
    }
    out.append(literal, last, std::string::npos);
    return out;
}

std::string formatLogMessage(std::string_view text, std::span<const LogParam> parameters) {
    if (parameters.empty()) return std::string(text);
    bool hasElement = false;
    for (std::size_t at = text.find('{'); at != std::string_view::npos && !hasElement;
         at = text.find('{', at + 1))
        hasElement = at + 1 < text.size() && text[at + 1] >= '0' && text[at + 1] <= '3';
    if (!hasElement) return std::string(text);
    try {
        return MessageFormat::format(text, parameters);
    } catch (...) {
        return std::string(text);
    }
}

}  // namespace platform::logging
