#include "platform/snmp/security/PrivacyProtocol.h"

#include <string>

#include "platform/lang/Exceptions.h"

namespace platform::snmp::security {

SecretBytes PrivacyProtocol::extendKey(SecretBytes localizedKey,
                                       const AuthenticationProtocol& authProtocol) const {
    if (localizedKey.size() < getKeyLength()) {
        throw lang::IllegalArgumentException(
            std::string(getName()) + " needs a " + std::to_string(getKeyLength()) + "-octet key, " +
            authProtocol.getName() + " gives " + std::to_string(localizedKey.size()));
    }
    return localizedKey;
}

}  // namespace platform::snmp::security
