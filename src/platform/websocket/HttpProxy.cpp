#include "platform/websocket/HttpProxy.h"

#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include "platform/lang/Exceptions.h"

namespace platform::websocket {

namespace urls = boost::urls;
using lang::IllegalArgumentException;

std::string HttpProxy::withoutUserInfo(std::string_view text) {
    const std::size_t schemeEnd = text.find("://");
    const std::size_t authority = schemeEnd == std::string_view::npos ? 0 : schemeEnd + 3;
    // The last "@" counts: a password may hold "@" or "/" of its own.
    const std::size_t at = text.rfind('@');
    if (at == std::string_view::npos || at < authority) return std::string(text);
    return std::string(text.substr(0, authority)) + std::string(text.substr(at + 1));
}

HttpProxy HttpProxy::parse(std::string_view text) {
    const std::string shown = withoutUserInfo(text);
    auto parsed = urls::parse_uri(shown);
    if (!parsed) throw IllegalArgumentException("Invalid proxy: " + shown);
    const urls::url_view& url = *parsed;
    std::string scheme(url.scheme());
    for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (scheme != "http") throw IllegalArgumentException("Unsupported proxy scheme: " + shown);

    HttpProxy proxy;
    proxy.host_ = url.host_type() == urls::host_type::name ? std::string(url.host_name())
                                                           : std::string(url.host_address());
    if (proxy.host_.empty()) throw IllegalArgumentException("Proxy without host: " + shown);
    proxy.port_ = 80;
    if (url.has_port() && !url.port().empty()) {
        unsigned long port = 0;
        for (char c : url.port()) {
            port = port * 10 + static_cast<unsigned long>(c - '0');
            if (port > 65535) break;
        }
        if (port == 0 || port > 65535)
            throw IllegalArgumentException("Invalid proxy port: " + shown);
        proxy.port_ = static_cast<std::uint16_t>(port);
    }
    return proxy;
}

}  // namespace platform::websocket
