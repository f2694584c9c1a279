#include "connector/api/v1/encoder/JsonWriter.h"

#include "platform/lang/Text.h"

namespace connector::api::v1::encoder {

namespace {

void appendUnicodeEscape(std::string& out, unsigned code) {
    static constexpr char HEX[] = "0123456789abcdef";
    out += "\\u";
    out += HEX[(code >> 12) & 0xF];
    out += HEX[(code >> 8) & 0xF];
    out += HEX[(code >> 4) & 0xF];
    out += HEX[code & 0xF];
}

}  // namespace

void JsonWriter::appendQuoted(std::string& out, std::string_view text) {
    out += '"';
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte >= 0x80) {
            // An invalid sequence decodes as U+FFFD, which is what gets written for it.
            const char32_t cp = platform::lang::nextCodePoint(text, pos);
            if (cp == 0x2028 || cp == 0x2029)
                appendUnicodeEscape(out, static_cast<unsigned>(cp));
            else
                platform::lang::appendUtf8(out, cp);
            continue;
        }
        ++pos;
        switch (byte) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\f':
                out += "\\f";
                break;
            case '<':
            case '>':
            case '&':
            case '=':
            case '\'':
                appendUnicodeEscape(out, byte);
                break;
            default:
                if (byte < 0x20)
                    appendUnicodeEscape(out, byte);
                else
                    out += static_cast<char>(byte);
        }
    }
    out += '"';
}

void JsonWriter::beforeValue() {
    if (afterName_) {
        afterName_ = false;
        return;
    }
    if (!first_.empty()) {
        if (!first_.back()) out_ += ',';
        first_.back() = false;
    }
}

JsonWriter& JsonWriter::beginObject() {
    beforeValue();
    out_ += '{';
    first_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::endObject() {
    out_ += '}';
    first_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::beginArray() {
    beforeValue();
    out_ += '[';
    first_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::endArray() {
    out_ += ']';
    first_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::name(std::string_view name) {
    beforeValue();
    appendQuoted(out_, name);
    out_ += ':';
    afterName_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
    beforeValue();
    appendQuoted(out_, text);
    return *this;
}

JsonWriter& JsonWriter::nullValue() {
    beforeValue();
    out_ += "null";
    return *this;
}

}  // namespace connector::api::v1::encoder
