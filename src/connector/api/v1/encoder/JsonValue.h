// One JSON value as the lenient reader found it. Numbers and unquoted literals keep their text
// as written; members keep their order (a repeated name appears twice).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace connector::api::v1::encoder {

struct JsonMember;

struct JsonValue {
    enum class Kind { Null, Boolean, Number, String, Array, Object };

    Kind kind = Kind::Null;
    // The string's text, a number's or literal's text as written, "true" or "false".
    std::string text;
    std::vector<JsonValue> elements;
    std::vector<JsonMember> members;
    // The byte offset at which the value begins, for messages (JsonReader::where).
    std::size_t offset = 0;

    // "a string", "an object", ...
    static const char* describe(Kind kind) noexcept;
};

struct JsonMember {
    std::string name;
    JsonValue value;
};

}  // namespace connector::api::v1::encoder
