// The HTTP proxy of "proxy.properties". No configuration means direct connections. The
// password is held in clear for the proxy handshake only; nothing prints this value.
#pragma once

#include <optional>
#include <string>

namespace connector::client::configuration {

class ProxyConfiguration {
  public:
    // A host that does not begin with "http" (exact case) gets "http://" in front.
    ProxyConfiguration(std::string proxyHost, std::string proxyUser, std::string proxyPassword);

    const std::string& getProxyHost() const noexcept { return proxyHost_; }
    // Empty when unset.
    const std::string& getProxyUser() const noexcept { return proxyUser_; }
    // Empty when unset.
    const std::string& getProxyPassword() const noexcept { return proxyPassword_; }

    // A configuration exists and its host is not empty.
    static bool isEnabled(const std::optional<ProxyConfiguration>& configuration) noexcept;
    // A configuration exists with a user and a password that are both not empty.
    static bool isAuthRequired(const std::optional<ProxyConfiguration>& configuration) noexcept;

    friend bool operator==(const ProxyConfiguration&, const ProxyConfiguration&) = default;

  private:
    std::string proxyHost_;
    std::string proxyUser_;
    std::string proxyPassword_;
};

}  // namespace connector::client::configuration
