// The system's host-name resolution: getaddrinfo forward, getnameinfo reverse.
#pragma once

#include "tavrel/client/HostLookup.h"

namespace tavrel::client {

class HostLookupImpl final : public HostLookup {
  public:
    std::vector<platform::selector::IpAddress> resolveAll(std::string_view host) const override;
    std::optional<std::string> reverse(const platform::selector::IpAddress& address) const override;
};

}  // namespace tavrel::client
