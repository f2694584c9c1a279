// Where a device is: the address the facade and every connector send to.
#pragma once

#include <optional>
#include <string>

#include "platform/lang/Collections.h"

namespace tavrel::api::client {

class HostnameResolver final {
  public:
    HostnameResolver() = delete;

    // The text of IP_ADDRESS in the configuration when it has a value, else that of HOSTNAME,
    // else nothing. A missing entry and an entry without a value count alike; a value that is
    // no text throws ClassCastException.
    static std::optional<std::string> getFromConfig(const platform::lang::Map& configParams);
};

}  // namespace tavrel::api::client
