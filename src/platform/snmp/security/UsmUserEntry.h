// One row of the USM user table: a user under an engine ID. Under the empty engine ID the row is
// a template that holds no keys; under an authoritative engine's ID it holds the keys localized
// for that engine.
#pragma once

#include <memory>

#include "platform/snmp/security/AuthenticationProtocol.h"
#include "platform/snmp/security/PrivacyProtocol.h"
#include "platform/snmp/security/SecretBytes.h"
#include "platform/snmp/security/UsmUser.h"
#include "platform/snmp/smi/OctetString.h"

namespace platform::snmp::security {

struct UsmUserEntry {
    smi::OctetString engineID;
    std::shared_ptr<const UsmUser> user;
    // The user's protocols as the registry knows them; nullptr where the user has none.
    std::shared_ptr<const AuthenticationProtocol> authenticationProtocol;
    std::shared_ptr<const PrivacyProtocol> privacyProtocol;
    // Localized keys (the privacy key already extended to its protocol's need); empty in a
    // template.
    SecretBytes authenticationKey;
    SecretBytes privacyKey;

    const smi::OctetString& getUserName() const noexcept { return user->getSecurityName(); }
};

}  // namespace platform::snmp::security
