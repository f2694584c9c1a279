// Makes the connectors of one kind of device access; the bootstrap hands one provider per
// kind to the facade.
#pragma once

#include <memory>
#include <vector>

#include "tavrel/api/client/Connector.h"

namespace tavrel::api::client {

class ConnectorProvider {
  public:
    virtual ~ConnectorProvider() = default;

    virtual std::vector<std::shared_ptr<Connector>> getConnectors() = 0;

  protected:
    ConnectorProvider() = default;
};

}  // namespace tavrel::api::client
