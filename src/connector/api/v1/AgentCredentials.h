// What the agent presents in the first frame of every connection: its authentication token,
// its version, the host's IPv4 networks and the host identity. The token never appears in a
// text form.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/lang/Object.h"

namespace connector::api::v1 {

class AgentCredentials final : public platform::lang::Object {
  public:
    static constexpr std::string_view JAVA_CLASS_NAME =
        "com.corvanta.connector.api.v1.AgentCredentials";
    // Networks as "a.b.c.d/prefix", in iteration order; an element may be absent.
    using Networks = std::vector<std::optional<std::string>>;
    // Host identity (keys AGENT_HOSTNAME and AGENT_IP) in iteration order; keys are distinct and
    // a value may be absent.
    using Params = std::vector<std::pair<std::string, std::optional<std::string>>>;

    // Every field absent.
    AgentCredentials() = default;
    // Stores the values as given; the collections are shared, not copied.
    AgentCredentials(std::optional<std::string> authToken, std::optional<std::string> version,
                     std::shared_ptr<const Networks> localNetworks,
                     std::shared_ptr<const Params> additionalParams)
        : authToken_(std::move(authToken)),
          version_(std::move(version)),
          localNetworks_(std::move(localNetworks)),
          additionalParams_(std::move(additionalParams)) {}

    const std::optional<std::string>& getAuthToken() const noexcept { return authToken_; }
    const std::optional<std::string>& getVersion() const noexcept { return version_; }
    const std::shared_ptr<const Networks>& getLocalNetworks() const noexcept {
        return localNetworks_;
    }
    const std::shared_ptr<const Params>& getAdditionalParams() const noexcept {
        return additionalParams_;
    }

    std::string_view javaClassName() const noexcept override { return JAVA_CLASS_NAME; }
    // "AgentCredentials{version='1.0', localNetworks=[10.0.0.0/8], additionalParams={k=v}}";
    // absent values show null.
    std::string toString() const override;

  private:
    std::optional<std::string> authToken_;
    std::optional<std::string> version_;
    std::shared_ptr<const Networks> localNetworks_;
    std::shared_ptr<const Params> additionalParams_;
};

}  // namespace connector::api::v1
