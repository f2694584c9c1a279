#include "platform/selector/IpAddress.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace platform::selector {

IpAddress IpAddress::v4(std::array<std::uint8_t, 4> bytes) {
    IpAddress a;
    a.family_ = Family::V4;
    std::copy(bytes.begin(), bytes.end(), a.bytes_.begin());
    return a;
}

IpAddress IpAddress::v6(std::array<std::uint8_t, 16> bytes) {
    static constexpr std::uint8_t mappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (std::equal(std::begin(mappedPrefix), std::end(mappedPrefix), bytes.begin()))
        return v4({bytes[12], bytes[13], bytes[14], bytes[15]});
    IpAddress a;
    a.family_ = Family::V6;
    a.bytes_ = bytes;
    return a;
}

IpAddress IpAddress::loopback() {
    return v4({127, 0, 0, 1});
}

std::optional<IpAddress> IpAddress::parse(std::string_view literal) {
    // inet_pton wants a terminated string; anything this long is no literal.
    if (literal.empty() || literal.size() >= INET6_ADDRSTRLEN) return std::nullopt;
    char text[INET6_ADDRSTRLEN] = {};
    std::memcpy(text, literal.data(), literal.size());
    std::array<std::uint8_t, 4> four{};
    if (inet_pton(AF_INET, text, four.data()) == 1) return v4(four);
    std::array<std::uint8_t, 16> sixteen{};
    if (inet_pton(AF_INET6, text, sixteen.data()) == 1) return v6(sixteen);
    return std::nullopt;
}

std::string IpAddress::toString() const {
    char text[INET6_ADDRSTRLEN] = {};
    inet_ntop(family_ == Family::V4 ? AF_INET : AF_INET6, bytes_.data(), text, sizeof text);
    return text;
}

}  // namespace platform::selector

std::size_t std::hash<platform::selector::IpAddress>::operator()(
    const platform::selector::IpAddress& a) const noexcept {
    std::size_t h = a.family() == platform::selector::IpAddress::Family::V4 ? 4 : 6;
    for (std::size_t i = 0; i < a.size(); ++i) h = h * 131 + a.bytes()[i];
    return h;
}
