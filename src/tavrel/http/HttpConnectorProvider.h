// Makes the HTTP connector for the device-access facade.
#pragma once

#include <memory>
#include <vector>

#include "tavrel/api/client/ConnectorProvider.h"
#include "tavrel/http/HttpConnector.h"

namespace tavrel::http {

class HttpConnectorProvider final : public api::client::ConnectorProvider {
  public:
    HttpConnectorProvider() = default;
    explicit HttpConnectorProvider(const HttpConnector::Settings& settings) : settings_(settings) {}

    // One new connector, with a client of its own, on every call.
    std::vector<std::shared_ptr<api::client::Connector>> getConnectors() override;

  private:
    HttpConnector::Settings settings_;
};

}  // namespace tavrel::http
