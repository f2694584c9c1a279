// The three configuration files of one directory, read on request.
#pragma once

#include <filesystem>
#include <optional>

#include "connector/client/configuration/DeploymentConfiguration.h"
#include "connector/client/configuration/LoggingConfiguration.h"
#include "connector/client/configuration/ProxyConfiguration.h"

namespace connector::client::configuration {

class Configurator {
  public:
    explicit Configurator(std::filesystem::path configurationDirectory)
        : configurationDirectory_(std::move(configurationDirectory)) {}

    std::optional<DeploymentConfiguration> getDeploymentConfiguration() const;
    std::optional<LoggingConfiguration> getLoggingConfiguration() const;
    std::optional<ProxyConfiguration> getProxyConfiguration() const;

  private:
    std::filesystem::path configurationDirectory_;
};

}  // namespace connector::client::configuration
