// One HTTP header field. Names and values are octets as they go over the wire (ISO-8859-1 in
// practice); text conversion is the caller's business.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::http {

struct Header {
    std::string name;
    std::string value;

    friend bool operator==(const Header&, const Header&) = default;
};

// ASCII case-insensitive comparison, the rule for header names and URL schemes.
bool equalsIgnoreCase(std::string_view a, std::string_view b) noexcept;

// The first header of that name (ignoring case), or nullptr.
const Header* findHeader(const std::vector<Header>& headers, std::string_view name) noexcept;

}  // namespace platform::http
