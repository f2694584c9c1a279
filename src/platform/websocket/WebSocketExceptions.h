// The failures of a WebSocket connection attempt. Their class names are the familiar Java
// ones, so log lines read like the rest of the agent's.
#pragma once

#include "platform/lang/Exceptions.h"

namespace platform::websocket {

// The connection could not be made: a refused or failed connection, a proxy that refused the
// tunnel, a TLS handshake or certificate that failed, a declined opening handshake, a bad or
// refused redirect, or an attempt abandoned by its client.
using DeploymentException = lang::Failure<"javax.websocket.DeploymentException", lang::Exception>;

}  // namespace platform::websocket
