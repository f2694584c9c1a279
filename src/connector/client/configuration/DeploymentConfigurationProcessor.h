// "agent.properties": the server URL and the values checked beside it.
#pragma once

#include <memory>

#include "connector/client/configuration/ConfigurationProcessor.h"
#include "connector/client/configuration/DeploymentConfiguration.h"
#include "connector/client/configuration/tree/TreeMapping.h"

namespace connector::client::configuration {

class DeploymentConfigurationProcessor {
  public:
    static constexpr const char* FILENAME = "agent.properties";

    // "agent.server.url" (text), "agent.server.reconnectinterval" and "agent.logger.stacksize"
    // (integers), "agent.logger.pushlevel" (a level), all required; "console.cloud.gui.url"
    // (text) optional.
    class DeploymentMapping final : public tree::TreeMapping<DeploymentConfiguration> {
      public:
        std::unique_ptr<tree::PreparedNode<DeploymentConfiguration>> newPreparedNode(
            tree::PreparationContext& context) const override;
    };

    static const ConfigurationProcessor<DeploymentConfiguration> PROCESSOR;
};

}  // namespace connector::client::configuration
