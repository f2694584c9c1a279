#include "connector/client/configuration/ProxyConfiguration.h"

namespace connector::client::configuration {

ProxyConfiguration::ProxyConfiguration(std::string proxyHost, std::string proxyUser,
                                       std::string proxyPassword)
    : proxyHost_(proxyHost.starts_with("http") ? std::move(proxyHost) : "http://" + proxyHost),
      proxyUser_(std::move(proxyUser)),
      proxyPassword_(std::move(proxyPassword)) {}

bool ProxyConfiguration::isEnabled(
    const std::optional<ProxyConfiguration>& configuration) noexcept {
    return configuration && !configuration->proxyHost_.empty();
}

bool ProxyConfiguration::isAuthRequired(
    const std::optional<ProxyConfiguration>& configuration) noexcept {
    return configuration && !configuration->proxyPassword_.empty() &&
           !configuration->proxyUser_.empty();
}

}  // namespace connector::client::configuration
