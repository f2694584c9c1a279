#include "tavrel/http/HttpConnectorProvider.h"

namespace tavrel::http {

std::vector<std::shared_ptr<api::client::Connector>> HttpConnectorProvider::getConnectors() {
    return {std::make_shared<HttpConnector>(settings_)};
}

}  // namespace tavrel::http
