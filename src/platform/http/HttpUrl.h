// An absolute "http" or "https" URL, checked and normalised once, with the pieces the client
// needs: the text handed to the transport, the pool's target key and the host for the
// redirect header rules.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::http {

class HttpUrl {
  public:
    // Throws IllegalArgumentException unless `text` is an absolute http or https URL with a
    // host and without user information. Bytes above 0x7F are percent-encoded first (as UTF-8
    // text usually is); the fragment is dropped; an empty path becomes "/".
    static HttpUrl parse(std::string_view text);

    // `reference` (a Location value, say) resolved against this URL; same checks as parse.
    HttpUrl resolve(std::string_view reference) const;

    // A path with optional query resolved against this URL. Throws IllegalArgumentException
    // when it is no valid URI reference or names a scheme or an authority, since that would
    // send the request elsewhere.
    HttpUrl resolvePath(std::string_view pathAndQuery) const;

    // The host as a URL writes it ("[::1]" for IPv6), or nothing unless `address` is an IP
    // literal or a host name.
    static std::optional<std::string> hostForUrl(std::string_view address);

    const std::string& text() const noexcept { return text_; }
    const std::string& scheme() const noexcept { return scheme_; }
    // Lower case; IPv6 in brackets.
    const std::string& host() const noexcept { return host_; }
    std::uint16_t port() const noexcept { return port_; }
    // "scheme://host:port", the unit the pool limits count.
    std::string target() const;

    friend bool operator==(const HttpUrl& a, const HttpUrl& b) { return a.text_ == b.text_; }

  private:
    HttpUrl() = default;
    std::string text_;
    std::string scheme_;
    std::string host_;
    std::uint16_t port_ = 0;
};

}  // namespace platform::http
