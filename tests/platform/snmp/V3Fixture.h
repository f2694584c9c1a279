// SNMPv3 for tests: a session whose USM sits in the SecurityModels registry, user targets built
// from a name, level and credentials, and the matching Net-SNMP command line.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/snmp/EngineFixture.h"
#include "platform/snmp/MPv3.h"
#include "platform/snmp/SecurityModels.h"
#include "platform/snmp/USM.h"
#include "platform/snmp/UserTarget.h"
#include "platform/snmp/security/AesPrivacyProtocol.h"
#include "platform/snmp/security/DesPrivacyProtocol.h"
#include "platform/snmp/security/HmacAuthenticationProtocol.h"
#include "platform/snmp/security/SecurityProtocols.h"

namespace platform::snmp::test {

// The process-wide USM, registered once, as the session provider does at start-up.
inline std::shared_ptr<USM> registeredUsm() {
    static const std::shared_ptr<USM> usm = [] {
        security::SecurityProtocols::getInstance().addDefaultProtocols();
        auto model = std::make_shared<USM>(security::SecurityProtocols::getInstance(),
                                           MPv3::createLocalEngineID(), 0);
        SecurityModels::getInstance().addSecurityModel(model);
        return model;
    }();
    return usm;
}

// One USM user as both this engine and Net-SNMP's tools name it.
struct V3User {
    const char* name;
    // Net-SNMP's names ("SHA-256", "AES-192"); nullptr for none.
    const char* auth;
    const char* authPass;
    const char* priv;
    const char* privPass;

    int level() const { return priv ? 3 : auth ? 2 : 1; }
};

inline std::optional<smi::OID> authOid(const char* name) {
    if (!name) return std::nullopt;
    const std::string n = name;
    if (n == "MD5") return security::HmacAuthenticationProtocol::MD5_ID;
    if (n == "SHA") return security::HmacAuthenticationProtocol::SHA_ID;
    if (n == "SHA-224") return security::HmacAuthenticationProtocol::SHA224_ID;
    if (n == "SHA-256") return security::HmacAuthenticationProtocol::SHA256_ID;
    if (n == "SHA-384") return security::HmacAuthenticationProtocol::SHA384_ID;
    return security::HmacAuthenticationProtocol::SHA512_ID;
}

inline std::optional<smi::OID> privOid(const char* name) {
    if (!name) return std::nullopt;
    const std::string n = name;
    if (n == "DES") return security::DesPrivacyProtocol::ID;
    if (n == "AES") return security::AesPrivacyProtocol::AES128_ID;
    if (n == "AES-192") return security::AesPrivacyProtocol::AES192_ID;
    return security::AesPrivacyProtocol::AES256_ID;
}

inline std::shared_ptr<const security::UsmUser> usmUser(const V3User& u) {
    return std::make_shared<const security::UsmUser>(
        *smi::OctetString::fromString(u.name), authOid(u.auth),
        *smi::OctetString::fromString(u.authPass ? u.authPass : ""), privOid(u.priv),
        *smi::OctetString::fromString(u.privPass ? u.privPass : ""));
}

// A target that brings the user's credentials, at the user's own level unless given.
inline UserTarget userTarget(UdpAddress address, const V3User& u,
                             std::optional<int> level = std::nullopt,
                             std::int64_t timeoutMillis = 2000, int retries = 1) {
    UserTarget target(address, *smi::OctetString::fromString(u.name), level.value_or(u.level()));
    target.setUser(usmUser(u));
    target.setTimeout(timeoutMillis);
    target.setRetries(retries);
    return target;
}

// Net-SNMP's options for the same user.
inline std::string netSnmpOptions(const V3User& u) {
    std::string out = std::string("-v3 -u ") + u.name;
    out += u.priv ? " -l authPriv" : u.auth ? " -l authNoPriv" : " -l noAuthNoPriv";
    if (u.auth) out += std::string(" -a ") + u.auth + " -A " + u.authPass;
    if (u.priv) out += std::string(" -x ") + u.priv + " -X " + u.privPass;
    return out;
}

}  // namespace platform::snmp::test
