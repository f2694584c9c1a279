// A compact JSON writer: no whitespace anywhere, members separated by commas, name and value by
// a colon, and HTML-safe escaping (the characters < > & = ' and U+2028, U+2029 as \u escapes),
// so the text is safe to embed anywhere. Text that is not valid UTF-8 is written with U+FFFD
// in its place: the output is always valid UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace connector::api::v1::encoder {

class JsonWriter {
  public:
    JsonWriter& beginObject();
    JsonWriter& endObject();
    JsonWriter& beginArray();
    JsonWriter& endArray();
    // The name of the next member; a value must follow.
    JsonWriter& name(std::string_view name);
    JsonWriter& value(std::string_view text);
    JsonWriter& nullValue();

    // The text written so far.
    const std::string& text() const noexcept { return out_; }

    // `text` as a JSON string, quotes included.
    static void appendQuoted(std::string& out, std::string_view text);

  private:
    void beforeValue();

    std::string out_;
    std::vector<bool> first_;  // per open object or array: no element written yet
    bool afterName_ = false;
};

}  // namespace connector::api::v1::encoder
