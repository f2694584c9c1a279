#include "platform/snmp/security/UsmUser.h"

#include "platform/lang/Exceptions.h"
#include "platform/snmp/security/SecurityProtocols.h"

namespace platform::snmp::security {

namespace {

std::string nameText(const smi::OctetString& name) {
    return name.toString();
}

}  // namespace

UsmUser::UsmUser(smi::OctetString securityName, std::optional<smi::OID> authenticationProtocol,
                 smi::OctetString authenticationPassphrase, std::optional<smi::OID> privacyProtocol,
                 smi::OctetString privacyPassphrase)
    : securityName_(std::move(securityName)) {
    if (securityName_.size() > MAX_NAME_LENGTH) {
        throw lang::IllegalArgumentException("USM user name longer than 32 octets");
    }
    if (authenticationProtocol && *authenticationProtocol != SecurityProtocols::NO_AUTH_ID) {
        if (authenticationPassphrase.size() < MIN_PASSPHRASE_LENGTH) {
            throw lang::IllegalArgumentException("Authentication pass phrase of USM user " +
                                                 nameText(securityName_) +
                                                 " shorter than 8 octets");
        }
        authProtocol_ = std::move(authenticationProtocol);
        authPassphrase_ = std::move(authenticationPassphrase);
    }
    if (privacyProtocol && *privacyProtocol != SecurityProtocols::NO_PRIV_ID) {
        if (!authProtocol_) {
            throw lang::IllegalArgumentException("USM user " + nameText(securityName_) +
                                                 " has privacy without authentication");
        }
        if (privacyPassphrase.size() < MIN_PASSPHRASE_LENGTH) {
            throw lang::IllegalArgumentException("Privacy pass phrase of USM user " +
                                                 nameText(securityName_) +
                                                 " shorter than 8 octets");
        }
        privProtocol_ = std::move(privacyProtocol);
        privPassphrase_ = std::move(privacyPassphrase);
    }
}

bool UsmUser::sameAs(const UsmUser& other) const noexcept {
    return securityName_.value() == other.securityName_.value() &&
           authProtocol_ == other.authProtocol_ &&
           authPassphrase_.value() == other.authPassphrase_.value() &&
           privProtocol_ == other.privProtocol_ &&
           privPassphrase_.value() == other.privPassphrase_.value();
}

std::string UsmUser::toString() const {
    return "UsmUser[securityName=" + nameText(securityName_) +
           ",authProtocol=" + (authProtocol_ ? authProtocol_->toString() : "none") +
           ",privProtocol=" + (privProtocol_ ? privProtocol_->toString() : "none") + "]";
}

}  // namespace platform::snmp::security
