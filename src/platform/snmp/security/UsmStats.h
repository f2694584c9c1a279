// The usmStats counters (RFC 3414 5) whose instances a REPORT names to say why a message was
// refused.
#pragma once

#include "platform/snmp/smi/OID.h"

namespace platform::snmp::security {

struct UsmStats {
    // usmStats = 1.3.6.1.6.3.15.1.1; each counter's instance .0.
    static inline const smi::OID UNSUPPORTED_SEC_LEVELS{1, 3, 6, 1, 6, 3, 15, 1, 1, 1, 0};
    static inline const smi::OID NOT_IN_TIME_WINDOWS{1, 3, 6, 1, 6, 3, 15, 1, 1, 2, 0};
    static inline const smi::OID UNKNOWN_USER_NAMES{1, 3, 6, 1, 6, 3, 15, 1, 1, 3, 0};
    static inline const smi::OID UNKNOWN_ENGINE_IDS{1, 3, 6, 1, 6, 3, 15, 1, 1, 4, 0};
    static inline const smi::OID WRONG_DIGESTS{1, 3, 6, 1, 6, 3, 15, 1, 1, 5, 0};
    static inline const smi::OID DECRYPTION_ERRORS{1, 3, 6, 1, 6, 3, 15, 1, 1, 6, 0};
};

}  // namespace platform::snmp::security
