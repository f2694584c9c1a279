// The properties-file syntax: ISO 8859-1 bytes, "\uXXXX" escapes, continuation lines, "#" and
// "!" comments, "=", ":" or white space between key and value. The reader also reports where
// every line lies in the bytes, so that an editor can change one entry and keep the rest.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform::properties {

class PropertiesReader {
  public:
    // One logical line: a blank line, a comment line, or an entry with its continuation lines.
    struct Line {
        enum class Kind { BLANK, COMMENT, ENTRY };
        Kind kind;
        // The bytes [begin, end) of its natural lines, line terminators included.
        std::size_t begin;
        std::size_t end;
        // For an entry: key and value as UTF-8 text, escapes undone.
        std::string key;
        std::string value;
    };

    // Every logical line in file order. A malformed "\u" escape throws
    // platform::lang::IllegalArgumentException naming the line.
    static std::vector<Line> scan(std::string_view bytes);
};

}  // namespace platform::properties
