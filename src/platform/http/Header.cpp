#include "platform/http/Header.h"

#include <algorithm>

namespace platform::http {

namespace {
char lower(char c) noexcept {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}
}  // namespace

bool equalsIgnoreCase(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return lower(x) == lower(y); });
}

const Header* findHeader(const std::vector<Header>& headers, std::string_view name) noexcept {
    for (const Header& header : headers) {
        if (equalsIgnoreCase(header.name, name)) return &header;
    }
    return nullptr;
}

}  // namespace platform::http
