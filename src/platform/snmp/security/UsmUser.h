// One user of the user-based security model as configured: security name, the authentication
// and privacy protocols by OID and their pass phrases. A value; the keys made from it live in
// the user table.
#pragma once

#include <optional>
#include <string>

#include "platform/snmp/smi/OID.h"
#include "platform/snmp/smi/OctetString.h"

namespace platform::snmp::security {

class UsmUser {
  public:
    // RFC 3414 limits user names to 32 octets and asks pass phrases of at least 8.
    static constexpr std::size_t MAX_NAME_LENGTH = 32;
    static constexpr std::size_t MIN_PASSPHRASE_LENGTH = 8;

    // usmNoAuthProtocol and usmNoPrivProtocol count as no protocol. Throws
    // lang::IllegalArgumentException for a name longer than 32 octets, a protocol with a pass
    // phrase shorter than 8 octets, and privacy without authentication.
    explicit UsmUser(smi::OctetString securityName,
                     std::optional<smi::OID> authenticationProtocol = std::nullopt,
                     smi::OctetString authenticationPassphrase = {},
                     std::optional<smi::OID> privacyProtocol = std::nullopt,
                     smi::OctetString privacyPassphrase = {});

    const smi::OctetString& getSecurityName() const noexcept { return securityName_; }
    const std::optional<smi::OID>& getAuthenticationProtocol() const noexcept {
        return authProtocol_;
    }
    const smi::OctetString& getAuthenticationPassphrase() const noexcept { return authPassphrase_; }
    const std::optional<smi::OID>& getPrivacyProtocol() const noexcept { return privProtocol_; }
    const smi::OctetString& getPrivacyPassphrase() const noexcept { return privPassphrase_; }

    // The same name, protocols and pass phrases.
    bool sameAs(const UsmUser& other) const noexcept;
    // Name and protocols; pass phrases never show.
    std::string toString() const;

  private:
    smi::OctetString securityName_;
    std::optional<smi::OID> authProtocol_;
    smi::OctetString authPassphrase_;
    std::optional<smi::OID> privProtocol_;
    smi::OctetString privPassphrase_;
};

}  // namespace platform::snmp::security
