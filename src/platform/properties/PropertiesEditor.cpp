#include "platform/properties/PropertiesEditor.h"

#include "platform/lang/Exceptions.h"
#include "platform/lang/Text.h"
#include "platform/properties/FileBytes.h"

namespace platform::properties {
namespace {

using Kind = PropertiesReader::Line::Kind;

void appendUnit(std::string& out, char16_t unit) {
    constexpr std::string_view digits = "0123456789ABCDEF";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += digits[unit >> shift & 0xF];
}

// Writes text so that the reader gives it back: plain printable ASCII stays as it is, the
// characters with a meaning in the syntax are escaped, everything else becomes "\uXXXX".
std::string escape(std::string_view utf8, bool isKey) {
    std::string out;
    out.reserve(utf8.size());
    bool first = true;
    lang::forEachUtf16Unit(utf8, [&](char16_t unit) {
        switch (unit) {
            case ' ':
                // Inside a value only a leading blank would be taken for part of the separator.
                if (isKey || first) out += '\\';
                out += ' ';
                break;
            case '\t':
                out += "\\t";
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
            case '\\':
                out += "\\\\";
                break;
            case '=':
            case ':':
            case '#':
            case '!':
                out += '\\';
                out += static_cast<char>(unit);
                break;
            default:
                if (unit < 0x20 || unit > 0x7E)
                    appendUnit(out, unit);
                else
                    out += static_cast<char>(unit);
        }
        first = false;
    });
    return out;
}

// The terminator that ends the bytes [begin, end), empty when the last line has none.
std::string_view terminatorOf(std::string_view bytes, std::size_t end) {
    if (end >= 2 && bytes.substr(end - 2, 2) == "\r\n") return "\r\n";
    if (end >= 1 && (bytes[end - 1] == '\n' || bytes[end - 1] == '\r'))
        return bytes.substr(end - 1, 1);
    return {};
}

}  // namespace

PropertiesEditor::PropertiesEditor(std::string bytes)
    : PropertiesEditor(std::move(bytes), std::nullopt, false) {}

PropertiesEditor::PropertiesEditor(std::string bytes, std::optional<std::filesystem::path> file,
                                   bool exists)
    : bytes_(std::move(bytes)), file_(std::move(file)), exists_(exists) {
    rescan();
}

PropertiesEditor PropertiesEditor::open(const std::filesystem::path& file) {
    std::optional<std::string> bytes = FileBytes::read(file);
    const bool exists = bytes.has_value();
    return PropertiesEditor(bytes ? std::move(*bytes) : std::string(), file, exists);
}

void PropertiesEditor::rescan() {
    lines_ = PropertiesReader::scan(bytes_);
}

std::string_view PropertiesEditor::lineEnd() const {
    for (const auto& line : lines_) {
        const std::string_view end = terminatorOf(bytes_, line.end);
        if (!end.empty()) return end;
    }
    return "\n";
}

std::optional<std::string> PropertiesEditor::get(std::string_view key) const {
    for (auto it = lines_.rbegin(); it != lines_.rend(); ++it)
        if (it->kind == Kind::ENTRY && it->key == key) return it->value;
    return std::nullopt;
}

void PropertiesEditor::set(std::string_view key, std::string_view value) {
    std::string entry = escape(key, true) + "=" + escape(value, false);
    for (auto it = lines_.rbegin(); it != lines_.rend(); ++it) {
        if (it->kind != Kind::ENTRY || it->key != key) continue;
        entry += terminatorOf(bytes_, it->end);
        bytes_.replace(it->begin, it->end - it->begin, entry);
        rescan();
        return;
    }
    const std::string_view end = lineEnd();
    std::string appended;
    if (!lines_.empty()) {
        const auto& last = lines_.back();
        const std::string_view terminator = terminatorOf(bytes_, last.end);
        if (terminator.empty()) appended += end;
        // A last entry whose final line ends in a continuation backslash would swallow the new
        // line; an empty line ends it with its value unchanged.
        const std::string_view lastLine =
            std::string_view(bytes_).substr(last.begin, last.end - terminator.size() - last.begin);
        const std::size_t text = lastLine.find_last_not_of('\\');
        const std::size_t backslashes =
            lastLine.size() - (text == std::string_view::npos ? 0 : text + 1);
        // The empty line repeats the last line end, so that a lone "\r" and a "\n" cannot
        // merge into one line end.
        if (last.kind == Kind::ENTRY && backslashes % 2 == 1)
            appended += terminator.empty() ? end : terminator;
    }
    appended += entry;
    appended += end;
    bytes_ += appended;
    rescan();
}

bool PropertiesEditor::remove(std::string_view key) {
    bool removed = false;
    for (std::size_t i = lines_.size(); i-- > 0;) {
        const auto& line = lines_[i];
        if (line.kind != Kind::ENTRY || line.key != key) continue;
        std::size_t first = i;
        while (first > 0 && lines_[first - 1].kind == Kind::COMMENT) --first;
        bytes_.erase(lines_[first].begin, line.end - lines_[first].begin);
        removed = true;
        i = first;
    }
    if (removed) rescan();
    return removed;
}

void PropertiesEditor::save() const {
    if (!file_) throw lang::IllegalStateException("The properties were not opened from a file");
    FileBytes::replace(*file_, bytes_);
}

}  // namespace platform::properties
