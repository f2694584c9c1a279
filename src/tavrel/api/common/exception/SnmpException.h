// The SNMP engine failed with an input/output error while a connector used it; carries that
// error as its cause.
#pragma once

#include "platform/lang/Exceptions.h"

namespace tavrel::api::common::exception {

using SnmpException =
    platform::lang::Failure<"com.corvanta.tavrel.api.common.exception.SnmpException",
                            platform::lang::RuntimeException>;

}  // namespace tavrel::api::common::exception
