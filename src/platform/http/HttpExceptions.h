// The failures of an HTTP exchange. Their class names are the familiar Java ones, so log lines
// read the same as the rest of the agent's: "java.net.SocketTimeoutException: Read timed out".
#pragma once

#include "platform/lang/Exceptions.h"

namespace platform::http {

// A connection could not be opened (refused, unreachable, proxy refused the tunnel).
using ConnectException = lang::Failure<"java.net.ConnectException", lang::IOException>;
// The host name of the target or of the proxy did not resolve.
using UnknownHostException = lang::Failure<"java.net.UnknownHostException", lang::IOException>;
// A wait ended before the exchange could go on; the pool's connection-request time-out throws
// it as "Timeout waiting for connection from pool".
using InterruptedIOException = lang::Failure<"java.io.InterruptedIOException", lang::IOException>;
// No connection within the connect time-out, or no data within the socket time-out.
using SocketTimeoutException =
    lang::Failure<"java.net.SocketTimeoutException", InterruptedIOException>;
// The TLS handshake failed or the peer's certificate was refused.
using SSLException = lang::Failure<"javax.net.ssl.SSLException", lang::IOException>;
// The peer broke HTTP: a malformed answer, a bad redirect, a body over the limit.
using ProtocolException = lang::Failure<"java.net.ProtocolException", lang::IOException>;

}  // namespace platform::http
