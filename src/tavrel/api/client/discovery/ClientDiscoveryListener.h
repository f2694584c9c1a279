// Receives a discovery's results. Called concurrently from probe threads; progress values may
// arrive out of order.
#pragma once

#include "tavrel/api/client/ClientResponse.h"

namespace tavrel::api::client::discovery {

class ClientDiscoveryListener {
  public:
    virtual ~ClientDiscoveryListener() = default;

    // One device answered; the response holds its parameters and configuration.
    virtual void onResult(const ClientResponse::Ptr& response) = 0;
    // The share of the scan that is done, as a fraction.
    virtual void onProgress(double progress) = 0;
    // The scan is over.
    virtual void onFinish() = 0;

  protected:
    ClientDiscoveryListener() = default;
};

}  // namespace tavrel::api::client::discovery
