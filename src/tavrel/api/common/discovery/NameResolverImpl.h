// The system's host-name resolution through getaddrinfo.
#pragma once

#include "tavrel/api/common/discovery/NameResolver.h"

namespace tavrel::api::common::discovery {

class NameResolverImpl final : public NameResolver {
  public:
    platform::selector::IpAddress resolve(std::string_view host) const override;
};

}  // namespace tavrel::api::common::discovery
