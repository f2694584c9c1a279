// Lists the host's network interfaces, behind an interface so that tests can describe a host of
// their own instead of the machine they run on.
#pragma once

#include <memory>
#include <vector>

#include "platform/net/NetworkInterface.h"

namespace platform::net {

class NetworkInterfaces {
  public:
    virtual ~NetworkInterfaces() = default;

    // Every interface, aliases included, in the system's order; throws SocketException when
    // the system cannot list them.
    virtual std::vector<NetworkInterface> getNetworkInterfaces() const = 0;

    // The host's own interfaces (getifaddrs); shared, never destroyed.
    static const NetworkInterfaces& system();

  protected:
    NetworkInterfaces() = default;
};

}  // namespace platform::net
