// CBC-DES privacy (RFC 3414 8). Single DES lives in OpenSSL's legacy provider; it is loaded into
// a library context of its own, so the rest of the process keeps the default providers only.
#pragma once

#include <atomic>
#include <memory>

#include "platform/snmp/security/PrivacyProtocol.h"

namespace platform::snmp::security {

class DesPrivacyProtocol final : public PrivacyProtocol {
  public:
    // usmDESPrivProtocol.
    static const smi::OID ID;

    // Does not fail when the legacy provider is missing: encryption then throws and decryption
    // yields nothing, so only DES users are affected.
    DesPrivacyProtocol();

    const smi::OID& getID() const noexcept override { return ID; }
    const char* getName() const noexcept override { return "DES"; }
    // The DES key followed by the pre-IV.
    std::size_t getKeyLength() const noexcept override { return 16; }

    Encrypted encrypt(std::span<const std::uint8_t> plaintext, const SecretBytes& key,
                      std::int32_t engineBoots, std::int32_t engineTime) const override;
    std::optional<std::vector<std::uint8_t>> decrypt(
        std::span<const std::uint8_t> ciphertext, const SecretBytes& key, std::int32_t engineBoots,
        std::int32_t engineTime, std::span<const std::uint8_t> privacyParameters) const override;

    // True when OpenSSL's legacy provider gave this process single DES.
    static bool isAvailable() noexcept;

  private:
    // The salt: a 64-bit counter from a random start. RFC 3414 builds it from the local boots
    // and a counter; it only has to differ for every message under one key, which this gives.
    mutable std::atomic<std::uint64_t> salt_;
};

}  // namespace platform::snmp::security
