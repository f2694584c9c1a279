// The failure of reading JSON text: malformed text, a value of the wrong kind, trailing content.
#pragma once

#include "platform/lang/Exceptions.h"

namespace connector::api::v1::encoder {

using JsonSyntaxException =
    platform::lang::Failure<"com.corvanta.connector.api.v1.encoder.JsonSyntaxException",
                            platform::lang::RuntimeException>;

}  // namespace connector::api::v1::encoder
