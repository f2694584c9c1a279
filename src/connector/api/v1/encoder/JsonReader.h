// A lenient JSON reader: besides strict JSON it accepts comments (// and # to the end of the
// line, /* ... */), names and strings unquoted or in single quotes, = or => between name and
// value, ; between members and elements, empty array elements (read as null), top-level values
// of every kind and the prefix )]}' on a line of its own. Text that is not valid UTF-8 reads
// with U+FFFD in its place. Nesting is limited, so hostile text cannot exhaust the stack.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "connector/api/v1/encoder/JsonValue.h"

namespace connector::api::v1::encoder {

class JsonReader {
  public:
    static constexpr int MAX_DEPTH = 64;

    // The one value of the text; nothing for a text holding only whitespace and comments.
    // After the value only whitespace and comments may follow ("JSON document was not fully
    // consumed."). Throws JsonSyntaxException; its messages name line and column, never the
    // text's content.
    static std::optional<JsonValue> read(std::string_view text);
    // "line 3 column 7" for a byte offset into the text.
    static std::string where(std::string_view text, std::size_t offset);
};

}  // namespace connector::api::v1::encoder
