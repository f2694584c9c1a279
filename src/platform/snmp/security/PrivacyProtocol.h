// A privacy protocol of the user-based security model: encryption of the scoped PDU with a
// localized privacy key, the salt it sends in msgPrivacyParameters, and how a localized key
// shorter than the cipher needs is extended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/snmp/security/AuthenticationProtocol.h"
#include "platform/snmp/security/SecretBytes.h"
#include "platform/snmp/smi/OID.h"

namespace platform::snmp::security {

class PrivacyProtocol {
  public:
    // Octets of msgPrivacyParameters for every protocol here.
    static constexpr std::size_t PRIVACY_PARAMETERS_LENGTH = 8;

    virtual ~PrivacyProtocol() = default;

    virtual const smi::OID& getID() const noexcept = 0;
    virtual const char* getName() const noexcept = 0;
    // Octets of localized key the protocol uses (for DES the key and the pre-IV).
    virtual std::size_t getKeyLength() const noexcept = 0;

    // The key the cipher uses, made from a localized key of the authentication protocol's
    // length. Throws lang::IllegalArgumentException when the key is too short and the protocol
    // knows no extension.
    virtual SecretBytes extendKey(SecretBytes localizedKey,
                                  const AuthenticationProtocol& authProtocol) const;

    struct Encrypted {
        std::vector<std::uint8_t> ciphertext;
        std::vector<std::uint8_t> privacyParameters;
    };
    // `engineBoots` and `engineTime` are the authoritative values the message carries. Throws
    // lang::IOException when the cipher fails.
    virtual Encrypted encrypt(std::span<const std::uint8_t> plaintext, const SecretBytes& key,
                              std::int32_t engineBoots, std::int32_t engineTime) const = 0;
    // Nothing when the ciphertext or the parameters cannot be decrypted.
    virtual std::optional<std::vector<std::uint8_t>> decrypt(
        std::span<const std::uint8_t> ciphertext, const SecretBytes& key, std::int32_t engineBoots,
        std::int32_t engineTime, std::span<const std::uint8_t> privacyParameters) const = 0;
};

}  // namespace platform::snmp::security
