// The device-access client: the one door into the device access engine. A query offers its
// parameters to the connectors one after another, each claiming those of its own kind, and
// merges their answers into one response; a discovery hands the scan to the discovery engine
// and turns every device found into a query of its own. No thread and no lock of its own: the
// connector list is fixed by the constructor, so every connector sees concurrent calls.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/lang/Collections.h"
#include "platform/lang/Executor.h"
#include "platform/selector/IpAddress.h"
#include "tavrel/api/client/ClientRequest.h"
#include "tavrel/api/client/ClientResponse.h"
#include "tavrel/api/client/Connector.h"
#include "tavrel/api/client/ConnectorProvider.h"
#include "tavrel/api/client/ConnectorResult.h"
#include "tavrel/api/client/TavrelClient.h"
#include "tavrel/api/client/discovery/ClientDiscoveryListener.h"
#include "tavrel/api/client/discovery/ClientDiscoveryRequest.h"
#include "tavrel/client/HostLookup.h"
#include "tavrel/discovery/DiscoveryExecutor.h"
#include "tavrel/discovery/InternalDiscoveryRequest.h"

namespace tavrel::client {

class TavrelClientImpl final : public api::client::TavrelClient {
  public:
    static constexpr std::string_view LOGGER_NAME = "com.corvanta.tavrel.client.TavrelClientImpl";

    class InternalListenerAdapter;

    // Takes the connectors of every provider, in the providers' order, each connector object
    // once, and logs one INFO line per provider: "<provider type> registered: <connector
    // types>". A provider's failure to make its connectors reaches the caller. Names are
    // resolved through `hostLookup`.
    TavrelClientImpl(std::shared_ptr<discovery::DiscoveryExecutor> discoveryExecutor,
                     const std::vector<std::shared_ptr<api::client::ConnectorProvider>>& providers,
                     HostLookup::Ptr hostLookup = HostLookup::system());

    // Resolves the device address into the response configuration (HOSTNAME, IP_ADDRESS),
    // then lets each connector claim and answer the parameters not yet claimed, working from
    // the request's own configuration. A connector's failure is logged SEVERE "Exception
    // during parameter retrieval" and skipped; NoResponseException is logged INFO "No response
    // from printer" and ends the round with what was gathered.
    api::client::ClientResponse::Ptr retrieveParams(
        const api::client::ClientRequest& request) override;
    // Hands one task to `executor` that runs the scan, whose probes go to `executor` too; every
    // device found is queried on its probe's thread and passed to `listener`. A refusal of the
    // executor reaches the caller; a scan ended by cancellation is logged SEVERE "Exception
    // during discovery".
    void performDiscovery(
        std::shared_ptr<platform::lang::Executor> executor,
        std::shared_ptr<const api::client::discovery::ClientDiscoveryRequest> request,
        std::shared_ptr<api::client::discovery::ClientDiscoveryListener> listener) override;
    // Shuts every connector down in order; a failure ends the walk and reaches the caller.
    void shutdown() override;

    // The connectors, in the order a query asks them.
    const std::vector<std::shared_ptr<api::client::Connector>>& getConnectors() const noexcept;

    // The configuration with HOSTNAME and IP_ADDRESS of the resolved device address (absent
    // or empty: localhost, 127.0.0.1); the configuration unchanged when the name does not
    // resolve, logged SEVERE "Couldn't resolve hostname: " + the name.
    static std::shared_ptr<const platform::lang::Map> resolveHostname(
        const platform::lang::Map& configParams, const HostLookup& hostLookup);

  private:
    // What queries read: fixed at construction, shared with the discovery adapters so that a
    // scan's follow-up queries never outlive it.
    struct Devices;

    std::shared_ptr<const Devices> devices_;
    std::shared_ptr<discovery::DiscoveryExecutor> discoveryExecutor_;
};

// Turns the engine's results into the caller's: every device found becomes a query of the
// request's parameters, with the found address and, unless the request sets one, the probe
// time-out as SNMP_TIMEOUT. Failures go back to the engine, which logs them per probe.
class TavrelClientImpl::InternalListenerAdapter final
    : public discovery::InternalDiscoveryRequest::InternalListener {
  public:
    void onFound(const platform::selector::IpAddress& address) override;
    void onProgress(double progress) override;
    void onFinish() override;

  private:
    friend class TavrelClientImpl;
    InternalListenerAdapter(
        std::shared_ptr<const api::client::discovery::ClientDiscoveryRequest> request,
        std::shared_ptr<api::client::discovery::ClientDiscoveryListener> listener,
        std::shared_ptr<const Devices> client)
        : request_(std::move(request)),
          listener_(std::move(listener)),
          client_(std::move(client)) {}

    const std::shared_ptr<const api::client::discovery::ClientDiscoveryRequest> request_;
    const std::shared_ptr<api::client::discovery::ClientDiscoveryListener> listener_;
    const std::shared_ptr<const Devices> client_;
};

}  // namespace tavrel::client
