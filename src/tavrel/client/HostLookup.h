// Host-name resolution for the facade, forward and reverse, behind an interface so that tests
// answer names themselves instead of asking DNS.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/selector/IpAddress.h"

namespace tavrel::client {

class HostLookup {
  public:
    using Ptr = std::shared_ptr<const HostLookup>;

    virtual ~HostLookup() = default;

    // The host's addresses in the system's order, at least one; a literal is its own single
    // address. Throws platform::selector::UnknownHostException when the name does not resolve.
    virtual std::vector<platform::selector::IpAddress> resolveAll(std::string_view host) const = 0;
    // The name a reverse look-up finds for the address, or nothing.
    virtual std::optional<std::string> reverse(
        const platform::selector::IpAddress& address) const = 0;

    // The system's resolution (getaddrinfo, getnameinfo); shared, never destroyed.
    static const Ptr& system();

  protected:
    HostLookup() = default;
};

}  // namespace tavrel::client
