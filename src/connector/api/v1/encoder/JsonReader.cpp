#include "connector/api/v1/encoder/JsonReader.h"

#include <string>

#include "connector/api/v1/encoder/JsonSyntaxException.h"
#include "platform/lang/Text.h"

namespace connector::api::v1::encoder {

namespace {

bool isDelimiter(char c) {
    switch (c) {
        case '/':
        case '\\':
        case ';':
        case '#':
        case '=':
        case '{':
        case '}':
        case '[':
        case ']':
        case ':':
        case ',':
        case ' ':
        case '\t':
        case '\f':
        case '\r':
        case '\n':
            return true;
        default:
            return false;
    }
}

bool isNumber(std::string_view s) {
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        return i > start;
    };
    if (i < s.size() && s[i] == '-') ++i;
    if (i < s.size() && s[i] == '0') {
        ++i;
    } else if (!digits()) {
        return false;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        if (!digits()) return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (!digits()) return false;
    }
    return i == s.size();
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != b[i]) return false;
    }
    return true;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

class Parser {
  public:
    explicit Parser(std::string_view text) : s_(text) {}

    std::optional<JsonValue> document() {
        skipSpace();
        if (atEnd()) return std::nullopt;
        if (s_.substr(pos_, 5) == ")]}'\n") {
            pos_ += 5;
            skipSpace();
            if (atEnd()) return std::nullopt;
        }
        JsonValue v = value(1);
        skipSpace();
        if (!atEnd()) throw JsonSyntaxException("JSON document was not fully consumed.");
        return v;
    }

  private:
    bool atEnd() const { return pos_ >= s_.size(); }

    [[noreturn]] void fail(const std::string& what, std::size_t at) const {
        throw JsonSyntaxException(what + " at " + JsonReader::where(s_, at));
    }

    static void place(JsonValue& v, std::size_t at) { v.offset = at; }

    void skipSpace() {
        while (!atEnd()) {
            const char c = s_[pos_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                ++pos_;
            } else if (c == '#' || (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '/')) {
                while (!atEnd() && s_[pos_] != '\n' && s_[pos_] != '\r') ++pos_;
            } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '*') {
                const std::size_t end = s_.find("*/", pos_ + 2);
                if (end == std::string_view::npos) fail("Unterminated comment", pos_);
                pos_ = end + 2;
            } else {
                return;
            }
        }
    }

    JsonValue value(int depth) {
        skipSpace();
        if (atEnd()) fail("End of input", pos_);
        const char c = s_[pos_];
        if (c == '{' || c == '[') {
            if (depth > JsonReader::MAX_DEPTH)
                fail("Nesting deeper than " + std::to_string(JsonReader::MAX_DEPTH) + " levels",
                     pos_);
            return c == '{' ? object(depth) : array(depth);
        }
        if (c == '"' || c == '\'') {
            JsonValue v;
            place(v, pos_);
            v.kind = JsonValue::Kind::String;
            v.text = quoted();
            return v;
        }
        return literal();
    }

    JsonValue literal() {
        const std::size_t start = pos_;
        while (!atEnd() && !isDelimiter(s_[pos_]) && s_[pos_] != '"' && s_[pos_] != '\'') ++pos_;
        if (pos_ == start) fail("Expected value", start);
        const std::string_view text = s_.substr(start, pos_ - start);
        JsonValue v;
        place(v, start);
        if (equalsIgnoreCase(text, "true") || equalsIgnoreCase(text, "false")) {
            v.kind = JsonValue::Kind::Boolean;
            v.text = equalsIgnoreCase(text, "true") ? "true" : "false";
        } else if (equalsIgnoreCase(text, "null")) {
            v.kind = JsonValue::Kind::Null;
        } else {
            v.kind = isNumber(text) ? JsonValue::Kind::Number : JsonValue::Kind::String;
            v.text = std::string(text);
        }
        return v;
    }

    // A quoted string at pos_ (double or single quotes), escapes resolved.
    std::string quoted() {
        const std::size_t start = pos_;
        const char quote = s_[pos_++];
        std::string out;
        char32_t pendingHigh = 0;
        const auto flushHigh = [&] {
            if (pendingHigh) platform::lang::appendUtf8(out, platform::lang::REPLACEMENT_CHARACTER);
            pendingHigh = 0;
        };
        for (;;) {
            if (atEnd()) fail("Unterminated string", start);
            const char c = s_[pos_++];
            if (c == quote) break;
            if (c != '\\') {
                flushHigh();
                out += c;
                continue;
            }
            if (atEnd()) fail("Unterminated escape sequence", pos_ - 1);
            const char e = s_[pos_++];
            if (e == 'u') {
                if (pos_ + 4 > s_.size()) fail("Unterminated escape sequence", pos_ - 2);
                char32_t unit = 0;
                for (int i = 0; i < 4; ++i) {
                    const int d = hexDigit(s_[pos_ + static_cast<std::size_t>(i)]);
                    if (d < 0) fail("Malformed Unicode escape", pos_ - 2);
                    unit = unit << 4 | static_cast<char32_t>(d);
                }
                pos_ += 4;
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    flushHigh();
                    pendingHigh = unit;
                } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                    if (pendingHigh) {
                        platform::lang::appendUtf8(
                            out, 0x10000 + ((pendingHigh - 0xD800) << 10) + (unit - 0xDC00));
                        pendingHigh = 0;
                    } else {
                        platform::lang::appendUtf8(out, platform::lang::REPLACEMENT_CHARACTER);
                    }
                } else {
                    flushHigh();
                    platform::lang::appendUtf8(out, unit);
                }
                continue;
            }
            flushHigh();
            switch (e) {
                case 't':
                    out += '\t';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case '\n':
                    out += '\n';
                    break;
                case '\'':
                case '"':
                case '\\':
                case '/':
                    out += e;
                    break;
                default:
                    fail("Invalid escape sequence", pos_ - 2);
            }
        }
        flushHigh();
        return out;
    }

    JsonValue object(int depth) {
        JsonValue v;
        place(v, pos_);
        v.kind = JsonValue::Kind::Object;
        ++pos_;  // {
        skipSpace();
        if (!atEnd() && s_[pos_] == '}') {
            ++pos_;
            return v;
        }
        for (;;) {
            skipSpace();
            if (atEnd()) fail("Unterminated object", pos_);
            std::string name;
            const char c = s_[pos_];
            if (c == '"' || c == '\'') {
                name = quoted();
            } else {
                const std::size_t start = pos_;
                while (!atEnd() && !isDelimiter(s_[pos_])) ++pos_;
                if (pos_ == start) fail("Expected name", start);
                name = std::string(s_.substr(start, pos_ - start));
            }
            skipSpace();
            if (atEnd()) fail("Unterminated object", pos_);
            if (s_[pos_] == ':') {
                ++pos_;
            } else if (s_[pos_] == '=') {
                ++pos_;
                if (!atEnd() && s_[pos_] == '>') ++pos_;
            } else {
                fail("Expected ':'", pos_);
            }
            v.members.push_back(JsonMember{std::move(name), value(depth + 1)});
            skipSpace();
            if (atEnd()) fail("Unterminated object", pos_);
            const char next = s_[pos_++];
            if (next == '}') return v;
            if (next != ',' && next != ';') fail("Unterminated object", pos_ - 1);
        }
    }

    JsonValue array(int depth) {
        JsonValue v;
        place(v, pos_);
        v.kind = JsonValue::Kind::Array;
        ++pos_;  // [
        skipSpace();
        if (!atEnd() && s_[pos_] == ']') {
            ++pos_;
            return v;
        }
        bool afterSeparator = false;
        for (;;) {
            skipSpace();
            if (atEnd()) fail("Unterminated array", pos_);
            const char c = s_[pos_];
            if (c == ']' && afterSeparator) {
                ++pos_;
                v.elements.emplace_back();  // an empty element before the end
                return v;
            }
            if (c == ',' || c == ';') {
                v.elements.emplace_back();  // an empty element reads as null
            } else {
                v.elements.push_back(value(depth + 1));
            }
            skipSpace();
            if (atEnd()) fail("Unterminated array", pos_);
            const char next = s_[pos_++];
            if (next == ']') return v;
            if (next != ',' && next != ';') fail("Unterminated array", pos_ - 1);
            afterSeparator = true;
        }
    }

    std::string_view s_;
    std::size_t pos_ = 0;
};

}  // namespace

const char* JsonValue::describe(Kind kind) noexcept {
    switch (kind) {
        case Kind::Null:
            return "null";
        case Kind::Boolean:
            return "a boolean";
        case Kind::Number:
            return "a number";
        case Kind::String:
            return "a string";
        case Kind::Array:
            return "an array";
        case Kind::Object:
            return "an object";
    }
    return "a value";
}

std::string JsonReader::where(std::string_view text, std::size_t offset) {
    std::size_t line = 1, column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + " column " + std::to_string(column);
}

std::optional<JsonValue> JsonReader::read(std::string_view text) {
    if (platform::lang::isValidUtf8(text)) return Parser(text).document();
    const std::string clean = platform::lang::sanitizeUtf8(text);
    return Parser(clean).document();
}

}  // namespace connector::api::v1::encoder
