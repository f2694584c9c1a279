// Host-name resolution for address ranges, behind an interface so that tests can answer
// names themselves instead of asking DNS.
#pragma once

#include <memory>
#include <string_view>

#include "platform/selector/IpAddress.h"

namespace tavrel::api::common::discovery {

class NameResolver {
  public:
    using Ptr = std::shared_ptr<const NameResolver>;

    virtual ~NameResolver() = default;
    // The host's address (IPv4 preferred where it has both); throws
    // platform::selector::UnknownHostException when the name does not resolve.
    virtual platform::selector::IpAddress resolve(std::string_view host) const = 0;

    // The system's resolver (getaddrinfo); shared, never destroyed.
    static const Ptr& system();

  protected:
    NameResolver() = default;
};

}  // namespace tavrel::api::common::discovery
