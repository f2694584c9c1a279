#include "connector/client/configuration/Configurator.h"

#include "connector/client/configuration/DeploymentConfigurationProcessor.h"
#include "connector/client/configuration/LoggingConfigurationProcessor.h"
#include "connector/client/configuration/ProxyConfigurationProcessor.h"

namespace connector::client::configuration {

std::optional<DeploymentConfiguration> Configurator::getDeploymentConfiguration() const {
    return DeploymentConfigurationProcessor::PROCESSOR.read(configurationDirectory_);
}

std::optional<LoggingConfiguration> Configurator::getLoggingConfiguration() const {
    return LoggingConfigurationProcessor::PROCESSOR.read(configurationDirectory_);
}

std::optional<ProxyConfiguration> Configurator::getProxyConfiguration() const {
    return ProxyConfigurationProcessor::PROCESSOR.read(configurationDirectory_);
}

}  // namespace connector::client::configuration
