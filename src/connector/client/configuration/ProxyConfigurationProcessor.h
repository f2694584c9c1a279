// "proxy.properties", optional: the HTTP proxy and its credentials.
#pragma once

#include <memory>

#include "connector/client/configuration/ConfigurationProcessor.h"
#include "connector/client/configuration/ProxyConfiguration.h"
#include "connector/client/configuration/tree/TreeMapping.h"

namespace connector::client::configuration {

class ProxyConfigurationProcessor {
  public:
    static constexpr const char* FILENAME = "proxy.properties";

    // "proxyHost" required; "proxyUser" optional; the password from "proxyPasswordHash"
    // (decrypted) or else from the clear "proxyPassword", empty when both are missing.
    class ProxyMapping final : public tree::TreeMapping<ProxyConfiguration> {
      public:
        std::unique_ptr<tree::PreparedNode<ProxyConfiguration>> newPreparedNode(
            tree::PreparationContext& context) const override;
    };

    static const ConfigurationProcessor<ProxyConfiguration> PROCESSOR;
};

}  // namespace connector::client::configuration
