#include "platform/snmp/Target.h"

namespace platform::snmp {

std::string Target::toString() const {
    return "address=" + address_.toString() + ", version=" + std::to_string(version_) +
           ", timeout=" + std::to_string(timeoutMillis_) + ", retries=" + std::to_string(retries_) +
           ", securityModel=" + std::to_string(securityModel_) +
           ", securityLevel=" + std::to_string(securityLevel_);
}

}  // namespace platform::snmp
