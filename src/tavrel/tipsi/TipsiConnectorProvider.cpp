#include "tavrel/tipsi/TipsiConnectorProvider.h"

#include "tavrel/tipsi/TipsiConnector.h"

namespace tavrel::tipsi {

std::vector<std::shared_ptr<api::client::Connector>> TipsiConnectorProvider::getConnectors() {
    return {std::make_shared<TipsiConnector>()};
}

}  // namespace tavrel::tipsi
