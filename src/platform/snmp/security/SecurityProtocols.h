// The process-wide registry of the authentication and privacy protocols, by the OID that names
// each. usmNoAuthProtocol and usmNoPrivProtocol are known names for "none".
#pragma once

#include <map>
#include <memory>
#include <shared_mutex>

#include "platform/snmp/security/AuthenticationProtocol.h"
#include "platform/snmp/security/PrivacyProtocol.h"
#include "platform/snmp/smi/OID.h"

namespace platform::snmp::security {

class SecurityProtocols {
  public:
    // usmNoAuthProtocol and usmNoPrivProtocol.
    static const smi::OID NO_AUTH_ID;
    static const smi::OID NO_PRIV_ID;

    // The process-wide registry, empty until addDefaultProtocols().
    static SecurityProtocols& getInstance();

    SecurityProtocols() = default;
    SecurityProtocols(const SecurityProtocols&) = delete;
    SecurityProtocols& operator=(const SecurityProtocols&) = delete;

    // HMAC-MD5-96, HMAC-SHA-96, HMAC-SHA-2 (SHA-224 to SHA-512), CBC-DES, CFB-AES-128 and
    // AES-192 and AES-256 under both their identifiers. Adding them again replaces them
    // with equal ones.
    void addDefaultProtocols();
    // Adds or replaces the protocol with the same OID.
    void addAuthenticationProtocol(std::shared_ptr<const AuthenticationProtocol> protocol);
    void addPrivacyProtocol(std::shared_ptr<const PrivacyProtocol> protocol);

    // nullptr for an OID without a protocol (also for the "none" OIDs).
    std::shared_ptr<const AuthenticationProtocol> getAuthenticationProtocol(
        const smi::OID& id) const;
    std::shared_ptr<const PrivacyProtocol> getPrivacyProtocol(const smi::OID& id) const;

  private:
    mutable std::shared_mutex mutex_;
    std::map<smi::OID, std::shared_ptr<const AuthenticationProtocol>> auth_;
    std::map<smi::OID, std::shared_ptr<const PrivacyProtocol>> priv_;
};

}  // namespace platform::snmp::security
