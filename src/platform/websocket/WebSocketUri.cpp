#include "platform/websocket/WebSocketUri.h"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include "platform/lang/Exceptions.h"

namespace platform::websocket {

namespace urls = boost::urls;
using lang::IllegalArgumentException;

namespace {

std::string lowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    }
    return out;
}

std::uint16_t portOf(const urls::url_view_base& url, std::uint16_t defaultPort,
                     std::string_view text) {
    if (!url.has_port() || url.port().empty()) return defaultPort;
    unsigned long port = 0;
    for (char c : url.port()) {
        port = port * 10 + static_cast<unsigned long>(c - '0');
        if (port > 65535) break;
    }
    if (port == 0 || port > 65535)
        throw IllegalArgumentException("Invalid port in URI: " + std::string(text));
    return static_cast<std::uint16_t>(port);
}

}  // namespace

WebSocketUri WebSocketUri::parse(std::string_view text) {
    auto parsed = urls::parse_uri(text);
    if (!parsed) throw IllegalArgumentException("Invalid URI: " + std::string(text));
    const urls::url_view& url = *parsed;

    WebSocketUri uri;
    const std::string scheme = lowerCase(url.scheme());
    if (scheme != "ws" && scheme != "wss")
        throw IllegalArgumentException("Unsupported URI scheme: " + std::string(text));
    uri.secure_ = scheme == "wss";
    if (url.has_userinfo())
        throw IllegalArgumentException("URI must not carry user information: " + std::string(text));
    switch (url.host_type()) {
        case urls::host_type::ipv4:
            uri.hostIsAddress_ = true;
            uri.host_ = url.host_address();
            break;
        case urls::host_type::ipv6:
            uri.hostIsAddress_ = true;
            uri.ipv6_ = true;
            uri.host_ = url.host_address();
            break;
        case urls::host_type::name:
            uri.host_ = lowerCase(url.host_name());
            break;
        default:
            break;
    }
    if (uri.host_.empty()) throw IllegalArgumentException("URI without host: " + std::string(text));
    for (char c : uri.host_) {
        // A decoded name with controls or blanks could split the request's header lines.
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F)
            throw IllegalArgumentException("Invalid host in URI: " + std::string(text));
    }

    const std::uint16_t defaultPort = uri.secure_ ? 443 : 80;
    uri.port_ = portOf(url, defaultPort, text);
    const std::string bracketed = uri.ipv6_ ? "[" + uri.host_ + "]" : uri.host_;
    uri.hostHeader_ =
        uri.port_ == defaultPort ? bracketed : bracketed + ":" + std::to_string(uri.port_);

    uri.target_ = url.encoded_path();
    if (uri.target_.empty()) uri.target_ = "/";
    if (url.has_query()) {
        uri.target_ += '?';
        uri.target_ += url.encoded_query();
    }
    uri.text_ = scheme + "://" + uri.hostHeader_ + uri.target_;
    return uri;
}

WebSocketUri WebSocketUri::resolve(std::string_view location) const {
    auto reference = urls::parse_uri_reference(location);
    if (!reference)
        throw IllegalArgumentException("Invalid redirect location: " + std::string(location));
    urls::url resolved;
    auto base = urls::parse_uri(text_);
    if (!base || !urls::resolve(*base, *reference, resolved))
        throw IllegalArgumentException("Invalid redirect location: " + std::string(location));
    const std::string scheme = lowerCase(resolved.scheme());
    if (scheme == "http") resolved.set_scheme("ws");
    if (scheme == "https") resolved.set_scheme("wss");
    resolved.remove_fragment();
    return parse(resolved.buffer());
}

std::string WebSocketUri::authority() const {
    return (ipv6_ ? "[" + host_ + "]" : host_) + ":" + std::to_string(port_);
}

}  // namespace platform::websocket
