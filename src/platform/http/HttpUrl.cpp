#include "platform/http/HttpUrl.h"

#include <arpa/inet.h>

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include "platform/lang/Exceptions.h"

namespace platform::http {

namespace urls = boost::urls;
using lang::IllegalArgumentException;

namespace {

// Java's URI accepts "other" characters and sends them UTF-8 percent-encoded; doing the same
// keeps paths and locations with non-ASCII text usable.
std::string encodeNonAscii(std::string_view text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            out += '%';
            out += HEX[byte >> 4];
            out += HEX[byte & 0xF];
        }
    }
    return out;
}

bool isHostName(std::string_view name) {
    if (!name.empty() && name.back() == '.') name.remove_suffix(1);
    if (name.empty() || name.size() > 253) return false;
    std::size_t labelLength = 0;
    for (char c : name) {
        if (c == '.') {
            if (labelLength == 0) return false;
            labelLength = 0;
            continue;
        }
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!allowed || ++labelLength > 63) return false;
    }
    return labelLength > 0;
}

std::string lowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return out;
}

}  // namespace

std::optional<std::string> HttpUrl::hostForUrl(std::string_view address) {
    const std::string text(address);
    unsigned char buffer[16];
    if (inet_pton(AF_INET, text.c_str(), buffer) == 1) return text;
    if (inet_pton(AF_INET6, text.c_str(), buffer) == 1) return "[" + text + "]";
    if (text.size() > 2 && text.front() == '[' && text.back() == ']' &&
        inet_pton(AF_INET6, text.substr(1, text.size() - 2).c_str(), buffer) == 1) {
        return text;
    }
    if (isHostName(address)) return text;
    return std::nullopt;
}

HttpUrl HttpUrl::parse(std::string_view input) {
    const std::string encoded = encodeNonAscii(input);
    auto parsed = urls::parse_uri(encoded);
    if (!parsed) throw IllegalArgumentException("Invalid URL: " + encoded);
    urls::url url(*parsed);
    url.normalize();
    url.remove_fragment();

    HttpUrl result;
    result.scheme_ = lowerCase(url.scheme());
    if (result.scheme_ != "http" && result.scheme_ != "https") {
        throw IllegalArgumentException("Unsupported URL scheme: " + encoded);
    }
    if (url.has_userinfo()) {
        throw IllegalArgumentException("URL must not carry user information: " + encoded);
    }
    std::string host(url.encoded_host_address());
    const bool hostValid = (url.host_type() == urls::host_type::ipv4) ||
                           (url.host_type() == urls::host_type::ipv6) ||
                           (url.host_type() == urls::host_type::name && isHostName(host));
    if (!hostValid) throw IllegalArgumentException("Invalid host in URL: " + encoded);
    if (url.host_type() == urls::host_type::ipv6) host = "[" + host + "]";
    result.host_ = lowerCase(host);

    const std::uint16_t defaultPort = result.scheme_ == "https" ? 443 : 80;
    result.port_ = defaultPort;
    if (url.has_port() && !url.port().empty()) {
        const auto digits = url.port();
        unsigned long port = 0;
        for (char c : digits) {
            port = port * 10 + static_cast<unsigned long>(c - '0');
            if (port > 65535) break;
        }
        if (port == 0 || port > 65535)
            throw IllegalArgumentException("Invalid port in URL: " + encoded);
        result.port_ = static_cast<std::uint16_t>(port);
    }

    result.text_ = result.scheme_ + "://" + result.host_;
    if (result.port_ != defaultPort) {
        result.text_ += ':';
        result.text_ += std::to_string(result.port_);
    }
    const auto path = url.encoded_path();
    result.text_ += path.empty() ? std::string_view("/") : std::string_view(path);
    if (url.has_query()) {
        result.text_ += '?';
        result.text_ += url.encoded_query();
    }
    return result;
}

HttpUrl HttpUrl::resolve(std::string_view reference) const {
    const std::string encoded = encodeNonAscii(reference);
    auto ref = urls::parse_uri_reference(encoded);
    if (!ref) throw IllegalArgumentException("Invalid URI reference: " + encoded);
    urls::url resolved;
    auto base = urls::parse_uri(text_);
    if (!base || !urls::resolve(*base, *ref, resolved)) {
        throw IllegalArgumentException("Invalid URI reference: " + encoded);
    }
    return parse(resolved.buffer());
}

HttpUrl HttpUrl::resolvePath(std::string_view pathAndQuery) const {
    const std::string encoded = encodeNonAscii(pathAndQuery);
    if (urls::parse_uri(encoded)) {
        throw IllegalArgumentException("Request path must not name a scheme or host: " + encoded);
    }
    auto ref = urls::parse_relative_ref(encoded);
    if (!ref) throw IllegalArgumentException("Invalid request path: " + encoded);
    if (ref->has_authority()) {
        throw IllegalArgumentException("Request path must not name a scheme or host: " + encoded);
    }
    return resolve(encoded);
}

std::string HttpUrl::target() const {
    return scheme_ + "://" + host_ + ":" + std::to_string(port_);
}

}  // namespace platform::http
