// A device that did not answer at all. Raised by the SNMP connectors when the configuration
// asks for it (IGNORE_NONRESPONDING) and caught by the facade, which then stops asking further
// connectors. A declared failure, not a run-time one; it never crosses the link.
#pragma once

#include "platform/lang/Exceptions.h"

namespace tavrel::api::client {

using NoResponseException =
    platform::lang::Failure<"com.corvanta.tavrel.api.client.NoResponseException",
                            platform::lang::Exception>;

}  // namespace tavrel::api::client
