// Failures of the OID text format. A malformed text (empty or out-of-range sub-identifier) is a
// ParseException; a sub-identifier that is not a number is a NumberFormatException, so callers
// can tell the two apart.
#pragma once

#include "platform/lang/Exceptions.h"

namespace platform::snmp::smi {

using ParseException = lang::Failure<"java.text.ParseException", lang::Exception>;
using NumberFormatException =
    lang::Failure<"java.lang.NumberFormatException", lang::IllegalArgumentException>;

}  // namespace platform::snmp::smi
