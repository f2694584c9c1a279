// The device-access client: the one door of the agent runtime into the device access engine.
#pragma once

#include <memory>

#include "platform/lang/Executor.h"
#include "tavrel/api/client/ClientRequest.h"
#include "tavrel/api/client/ClientResponse.h"

namespace tavrel::api::client {

namespace discovery {
class ClientDiscoveryListener;
class ClientDiscoveryRequest;
}  // namespace discovery

class TavrelClient {
  public:
    virtual ~TavrelClient() = default;

    // Reads the requested parameters from the one device the request's configuration names,
    // on the caller's thread; connector failures and a silent device show inside the response
    // as error values or missing entries. Called from many threads at once.
    virtual ClientResponse::Ptr retrieveParams(const ClientRequest& request) = 0;
    // Starts a scan of the request's ranges on the executor and returns at once; results
    // arrive through the listener, from the executor's threads. A refusal of the executor
    // (RejectedExecutionException) reaches the caller.
    virtual void performDiscovery(std::shared_ptr<platform::lang::Executor> executor,
                                  std::shared_ptr<const discovery::ClientDiscoveryRequest> request,
                                  std::shared_ptr<discovery::ClientDiscoveryListener> listener) = 0;
    // Releases every connector; called once, when the agent stops.
    virtual void shutdown() = 0;

  protected:
    TavrelClient() = default;
};

}  // namespace tavrel::api::client
