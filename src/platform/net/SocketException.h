// A failure of the system's network layer, such as listing the interfaces.
#pragma once

#include "platform/lang/Exceptions.h"

namespace platform::net {

using SocketException = lang::Failure<"java.net.SocketException", lang::IOException>;

}  // namespace platform::net
