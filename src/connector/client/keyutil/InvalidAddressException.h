// The failure of reading a server address from its text form; callers are expected to handle it.
#pragma once

#include "platform/lang/Exceptions.h"

namespace connector::client::keyutil {

using InvalidAddressException =
    platform::lang::Failure<"com.corvanta.connector.client.keyutil.InvalidAddressException",
                            platform::lang::Exception>;

}  // namespace connector::client::keyutil
