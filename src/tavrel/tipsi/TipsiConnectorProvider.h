// The provider of TIPSI connectors for the device-access facade.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "tavrel/api/client/ConnectorProvider.h"

namespace tavrel::tipsi {

class TipsiConnectorProvider final : public api::client::ConnectorProvider {
  public:
    static constexpr std::string_view JAVA_CLASS_NAME =
        "com.corvanta.tavrel.tipsi.TipsiConnectorProvider";

    // One new connector with its own socket and selector thread on every call; a socket or
    // selector that cannot be opened is raised as RuntimeException carrying the IOException.
    std::vector<std::shared_ptr<api::client::Connector>> getConnectors() override;
};

}  // namespace tavrel::tipsi
