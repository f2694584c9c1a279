// The failures of channels and selectors, under the names the rest of the system expects.
#pragma once

#include "platform/lang/Exceptions.h"

namespace platform::selector {

// An operation on a channel that has been closed.
using ClosedChannelException =
    lang::Failure<"java.nio.channels.ClosedChannelException", lang::IOException>;
// An operation on a selector that has been closed.
using ClosedSelectorException =
    lang::Failure<"java.nio.channels.ClosedSelectorException", lang::IllegalStateException>;
// A change of a selection key that has been cancelled.
using CancelledKeyException =
    lang::Failure<"java.nio.channels.CancelledKeyException", lang::IllegalStateException>;
// A host name that does not resolve.
using UnknownHostException = lang::Failure<"java.net.UnknownHostException", lang::IOException>;

}  // namespace platform::selector
