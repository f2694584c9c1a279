// The settings of "agent.properties": where the server is. Only the server URL is used; the
// other values are checked when the file is read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/logging/Level.h"

namespace connector::client::configuration {

class DeploymentConfiguration {
  public:
    DeploymentConfiguration(std::string serverUrl, std::int32_t reconnectInterval,
                            std::int32_t loggerStackSize, platform::logging::Level loggerPushLevel,
                            std::optional<std::string> cloudGuiUrl)
        : serverUrl_(std::move(serverUrl)),
          reconnectInterval_(reconnectInterval),
          loggerStackSize_(loggerStackSize),
          loggerPushLevel_(loggerPushLevel),
          cloudGuiUrl_(std::move(cloudGuiUrl)) {}

    const std::string& getServerUrl() const noexcept { return serverUrl_; }
    std::int32_t getReconnectInterval() const noexcept { return reconnectInterval_; }
    std::int32_t getLoggerStackSize() const noexcept { return loggerStackSize_; }
    platform::logging::Level getLoggerPushLevel() const noexcept { return loggerPushLevel_; }
    const std::optional<std::string>& getCloudGuiUrl() const noexcept { return cloudGuiUrl_; }

    friend bool operator==(const DeploymentConfiguration&,
                           const DeploymentConfiguration&) = default;

  private:
    std::string serverUrl_;
    std::int32_t reconnectInterval_;
    std::int32_t loggerStackSize_;
    platform::logging::Level loggerPushLevel_;
    std::optional<std::string> cloudGuiUrl_;
};

}  // namespace connector::client::configuration
