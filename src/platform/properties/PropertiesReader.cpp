#include "platform/properties/PropertiesReader.h"

#include "platform/lang/Exceptions.h"
#include "platform/lang/Text.h"

namespace platform::properties {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\f';
}

// One natural line: its text [begin, textEnd) and the offset after its terminator.
struct NaturalLine {
    std::size_t begin;
    std::size_t textEnd;
    std::size_t next;
};

NaturalLine naturalLine(std::string_view bytes, std::size_t begin) {
    std::size_t pos = begin;
    while (pos < bytes.size() && bytes[pos] != '\n' && bytes[pos] != '\r') ++pos;
    std::size_t next = pos;
    if (next < bytes.size()) {
        if (bytes[next] == '\r' && next + 1 < bytes.size() && bytes[next + 1] == '\n')
            next += 2;
        else
            next += 1;
    }
    return {begin, pos, next};
}

std::size_t skipBlanks(std::string_view bytes, std::size_t pos, std::size_t end) {
    while (pos < end && isBlank(bytes[pos])) ++pos;
    return pos;
}

bool endsInOddBackslashes(std::string_view text) {
    std::size_t count = 0;
    for (auto it = text.rbegin(); it != text.rend() && *it == '\\'; ++it) ++count;
    return count % 2 == 1;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

struct MalformedEscape {};

// Escapes give UTF-16 code units; a high surrogate waits for its low half.
class Utf8Sink {
  public:
    void unit(char32_t u) {
        if (pendingHigh_) {
            if (u >= 0xDC00 && u <= 0xDFFF) {
                lang::appendUtf8(out_, 0x10000 + ((pendingHigh_ - 0xD800) << 10) + (u - 0xDC00));
                pendingHigh_ = 0;
                return;
            }
            lang::appendUtf8(out_, lang::REPLACEMENT_CHARACTER);
            pendingHigh_ = 0;
        }
        if (u >= 0xD800 && u <= 0xDBFF)
            pendingHigh_ = u;
        else
            lang::appendUtf8(out_, u);  // a lone low surrogate becomes U+FFFD
    }
    std::string finish() {
        if (pendingHigh_) lang::appendUtf8(out_, lang::REPLACEMENT_CHARACTER);
        pendingHigh_ = 0;
        return std::move(out_);
    }

  private:
    std::string out_;
    char32_t pendingHigh_ = 0;
};

std::string unescapeOrThrow(std::string_view text) {
    Utf8Sink sink;
    for (std::size_t i = 0; i < text.size();) {
        char c = text[i++];
        if (c != '\\') {
            sink.unit(static_cast<unsigned char>(c));
            continue;
        }
        if (i == text.size()) break;  // a lone final backslash stands for nothing
        c = text[i++];
        switch (c) {
            case 'u': {
                if (text.size() - i < 4) throw MalformedEscape{};
                char32_t value = 0;
                for (int k = 0; k < 4; ++k) {
                    const int digit = hexValue(text[i++]);
                    if (digit < 0) throw MalformedEscape{};
                    value = value << 4 | static_cast<char32_t>(digit);
                }
                sink.unit(value);
                break;
            }
            case 't':
                sink.unit('\t');
                break;
            case 'n':
                sink.unit('\n');
                break;
            case 'r':
                sink.unit('\r');
                break;
            case 'f':
                sink.unit('\f');
                break;
            default:
                sink.unit(static_cast<unsigned char>(c));
        }
    }
    return sink.finish();
}

// Splits a logical line into key and value texts, still escaped.
std::pair<std::string_view, std::string_view> splitEntry(std::string_view line) {
    std::size_t keyEnd = 0;
    std::size_t valueStart = line.size();
    bool separator = false;
    bool escaped = false;
    for (; keyEnd < line.size(); ++keyEnd) {
        const char c = line[keyEnd];
        if (!escaped && (c == '=' || c == ':')) {
            valueStart = keyEnd + 1;
            separator = true;
            break;
        }
        if (!escaped && isBlank(c)) {
            valueStart = keyEnd + 1;
            break;
        }
        escaped = c == '\\' && !escaped;
    }
    // The blanks around the separator belong to it, and a blank may be followed by "=" or ":".
    for (; valueStart < line.size(); ++valueStart) {
        const char c = line[valueStart];
        if (isBlank(c)) continue;
        if (!separator && (c == '=' || c == ':')) {
            separator = true;
            continue;
        }
        break;
    }
    return {line.substr(0, keyEnd), line.substr(valueStart)};
}

}  // namespace

std::vector<PropertiesReader::Line> PropertiesReader::scan(std::string_view bytes) {
    std::vector<Line> lines;
    std::size_t lineNumber = 0;
    for (std::size_t pos = 0; pos < bytes.size();) {
        NaturalLine natural = naturalLine(bytes, pos);
        ++lineNumber;
        const std::size_t first = skipBlanks(bytes, natural.begin, natural.textEnd);
        // A line holding one backslash continues into nothing: the next line begins afresh.
        if (first == natural.textEnd || (first + 1 == natural.textEnd && bytes[first] == '\\')) {
            lines.push_back({Line::Kind::BLANK, pos, natural.next, {}, {}});
            pos = natural.next;
            continue;
        }
        if (bytes[first] == '#' || bytes[first] == '!') {
            lines.push_back({Line::Kind::COMMENT, pos, natural.next, {}, {}});
            pos = natural.next;
            continue;
        }
        const std::size_t entryLine = lineNumber;
        std::string logical(bytes.substr(first, natural.textEnd - first));
        // An odd run of final backslashes joins the next natural line, without its leading
        // blanks; at the end of the bytes the backslash is simply dropped.
        while (endsInOddBackslashes(logical)) {
            logical.pop_back();
            if (natural.next == natural.textEnd) break;
            natural = naturalLine(bytes, natural.next);
            ++lineNumber;
            const std::size_t start = skipBlanks(bytes, natural.begin, natural.textEnd);
            logical.append(bytes.substr(start, natural.textEnd - start));
        }
        const auto [key, value] = splitEntry(logical);
        Line line{Line::Kind::ENTRY, pos, natural.next, {}, {}};
        try {
            line.key = unescapeOrThrow(key);
            line.value = unescapeOrThrow(value);
        } catch (const MalformedEscape&) {
            throw lang::IllegalArgumentException("Malformed \\uXXXX escape in line " +
                                                 std::to_string(entryLine));
        }
        lines.push_back(std::move(line));
        pos = natural.next;
    }
    return lines;
}

}  // namespace platform::properties
