// One kind of device access (SNMP GET, SNMP WALK, TIPSI, HTTP), as the facade sees it. The
// facade calls a connector from many query threads at once, so implementations accept
// concurrent calls.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/lang/Collections.h"
#include "tavrel/api/client/ConnectorResult.h"
#include "tavrel/api/common/Param.h"

namespace tavrel::api::client {

class Connector {
  public:
    virtual ~Connector() = default;

    // A new collection of those offered parameters that this connector answers, chosen by
    // parameter kind; the argument is left unchanged.
    virtual std::vector<common::Param::Ptr> getSupported(
        const std::vector<common::Param::Ptr>& params) = 0;
    // A value for each parameter it could settle and the configuration as it leaves it, or
    // nothing. Throws NoResponseException when the device did not answer at all.
    virtual std::optional<ConnectorResult> retrieveParameters(
        const std::vector<common::Param::Ptr>& params,
        const std::shared_ptr<const platform::lang::Map>& config) = 0;
    // Releases the connector's socket and threads.
    virtual void shutdown() = 0;

  protected:
    Connector() = default;
};

}  // namespace tavrel::api::client
