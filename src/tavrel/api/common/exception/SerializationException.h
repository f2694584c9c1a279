// An SNMP variable could not be turned into its BER bytes or back while a value was written to
// or read from a stream; carries the BER failure as its cause and fails the whole stream.
#pragma once

#include "platform/lang/Exceptions.h"

namespace tavrel::api::common::exception {

using SerializationException =
    platform::lang::Failure<"com.corvanta.tavrel.api.common.exception.SerializationException",
                            platform::lang::RuntimeException>;

}  // namespace tavrel::api::common::exception
