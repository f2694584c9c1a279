#include "platform/snmp/security/SecurityProtocols.h"

#include <mutex>

#include "platform/snmp/security/AesPrivacyProtocol.h"
#include "platform/snmp/security/DesPrivacyProtocol.h"
#include "platform/snmp/security/HmacAuthenticationProtocol.h"

namespace platform::snmp::security {

const smi::OID SecurityProtocols::NO_AUTH_ID{1, 3, 6, 1, 6, 3, 10, 1, 1, 1};
const smi::OID SecurityProtocols::NO_PRIV_ID{1, 3, 6, 1, 6, 3, 10, 1, 2, 1};

SecurityProtocols& SecurityProtocols::getInstance() {
    // Never destroyed: receive threads may still look protocols up while the process exits.
    static SecurityProtocols* instance = new SecurityProtocols;
    return *instance;
}

void SecurityProtocols::addDefaultProtocols() {
    for (auto protocol :
         {HmacAuthenticationProtocol::md5(), HmacAuthenticationProtocol::sha1(),
          HmacAuthenticationProtocol::sha224(), HmacAuthenticationProtocol::sha256(),
          HmacAuthenticationProtocol::sha384(), HmacAuthenticationProtocol::sha512()}) {
        addAuthenticationProtocol(std::move(protocol));
    }
    addPrivacyProtocol(std::make_shared<const DesPrivacyProtocol>());
    addPrivacyProtocol(AesPrivacyProtocol::aes128());
    addPrivacyProtocol(AesPrivacyProtocol::aes192());
    addPrivacyProtocol(AesPrivacyProtocol::aes256());
    addPrivacyProtocol(AesPrivacyProtocol::aes192(AesPrivacyProtocol::AES192_ALTERNATE_ID));
    addPrivacyProtocol(AesPrivacyProtocol::aes256(AesPrivacyProtocol::AES256_ALTERNATE_ID));
}

void SecurityProtocols::addAuthenticationProtocol(
    std::shared_ptr<const AuthenticationProtocol> protocol) {
    if (!protocol) return;
    std::unique_lock lock(mutex_);
    auth_[protocol->getID()] = std::move(protocol);
}

void SecurityProtocols::addPrivacyProtocol(std::shared_ptr<const PrivacyProtocol> protocol) {
    if (!protocol) return;
    std::unique_lock lock(mutex_);
    priv_[protocol->getID()] = std::move(protocol);
}

std::shared_ptr<const AuthenticationProtocol> SecurityProtocols::getAuthenticationProtocol(
    const smi::OID& id) const {
    std::shared_lock lock(mutex_);
    auto it = auth_.find(id);
    return it == auth_.end() ? nullptr : it->second;
}

std::shared_ptr<const PrivacyProtocol> SecurityProtocols::getPrivacyProtocol(
    const smi::OID& id) const {
    std::shared_lock lock(mutex_);
    auto it = priv_.find(id);
    return it == priv_.end() ? nullptr : it->second;
}

}  // namespace platform::snmp::security
