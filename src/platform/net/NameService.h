// Reverse lookups of addresses through the host's name service (hosts file, DNS), behind an
// interface so that tests can give names of their own.
#pragma once

#include <optional>
#include <string>

#include "platform/selector/IpAddress.h"

namespace platform::net {

class NameService {
  public:
    virtual ~NameService() = default;

    // The host name of the address; nothing when the name service knows none. Takes as long as
    // the name service takes to answer or give up.
    virtual std::optional<std::string> getHostName(const selector::IpAddress& address) const = 0;

    // The host's name service (getnameinfo); shared, never destroyed.
    static const NameService& system();

  protected:
    NameService() = default;
};

}  // namespace platform::net
