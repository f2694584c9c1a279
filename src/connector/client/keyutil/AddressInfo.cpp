#include "connector/client/keyutil/AddressInfo.h"

#include <charconv>

#include "connector/client/keyutil/InvalidAddressException.h"

namespace connector::client::keyutil {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads a run of `minDigits` to `maxDigits` decimal digits at `pos` whose value is at most
// `limit`, advancing `pos`.
bool readNumber(std::string_view text, std::size_t& pos, std::size_t maxDigits, std::uint32_t limit,
                std::uint32_t& value) {
    std::size_t end = pos;
    while (end < text.size() && end - pos < maxDigits && isDigit(text[end])) ++end;
    if (end == pos || (end < text.size() && isDigit(text[end]))) return false;
    const auto [last, error] = std::from_chars(text.data() + pos, text.data() + end, value);
    if (error != std::errc() || last != text.data() + end || value > limit) return false;
    pos = end;
    return true;
}

}  // namespace

AddressInfo AddressInfo::parse(std::string_view text) {
    const auto invalid = [&] {
        return InvalidAddressException("Invalid address provided: " + std::string(text));
    };
    std::size_t pos = 0;
    std::string address;
    for (int octet = 0; octet < 4; ++octet) {
        if (octet > 0) {
            if (pos >= text.size() || text[pos] != '.') throw invalid();
            ++pos;
        }
        std::uint32_t value = 0;
        if (!readNumber(text, pos, 3, 255, value)) throw invalid();
        if (octet > 0) address += '.';
        address += std::to_string(value);
    }
    std::uint32_t port = 80;
    if (pos < text.size()) {
        if (text[pos] != ':') throw invalid();
        ++pos;
        if (!readNumber(text, pos, 5, 65535, port) || pos != text.size()) throw invalid();
    }
    return AddressInfo(std::move(address), static_cast<std::int32_t>(port));
}

std::string AddressInfo::getUrlString() const {
    const bool secure = port_ == 443 || port_ == 8443;
    return (secure ? "https://" : "http://") + ipAddress_ + ":" + std::to_string(port_);
}

std::string AddressInfo::toString() const {
    return ipAddress_ + "/" + std::to_string(port_);
}

}  // namespace connector::client::keyutil
