// Host names to IP addresses: a literal is taken as it is, a name is looked up by the system.
#pragma once

#include <string_view>

#include "platform/selector/IpAddress.h"

namespace platform::selector {

// The address of a literal, or the first address the system finds for a name; an empty text
// is the loopback address. UnknownHostException ("<host>: <reason>") when the name does not
// resolve.
IpAddress resolveHost(std::string_view host);

}  // namespace platform::selector
