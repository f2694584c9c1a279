// CFB-AES privacy: AES-128 of RFC 3826 and AES-192 and AES-256 in the same mode. The two longer
// ones extend a localized key that is too short by appending hashes of it (Kul' = Kul || H(Kul)
// || H(Kul || H(Kul)) ...), the extension that agents serving AES-192 and AES-256 users use.
#pragma once

#include <atomic>
#include <memory>

#include "platform/snmp/security/PrivacyProtocol.h"

struct evp_cipher_st;

namespace platform::snmp::security {

class AesPrivacyProtocol final : public PrivacyProtocol {
  public:
    // usmAesCfb128Protocol (RFC 3826).
    static const smi::OID AES128_ID;
    // AES-192 and AES-256 with the key extension, under the identifiers most managers send.
    static const smi::OID AES192_ID;
    static const smi::OID AES256_ID;
    // Other identifiers in use for the same two protocols.
    static const smi::OID AES192_ALTERNATE_ID;
    static const smi::OID AES256_ALTERNATE_ID;

    static std::shared_ptr<const AesPrivacyProtocol> aes128();
    static std::shared_ptr<const AesPrivacyProtocol> aes192(const smi::OID& id = AES192_ID);
    static std::shared_ptr<const AesPrivacyProtocol> aes256(const smi::OID& id = AES256_ID);

    // `keyLength` is 16, 24 or 32. Throws lang::IllegalStateException when OpenSSL does not
    // offer the cipher.
    AesPrivacyProtocol(smi::OID id, const char* name, std::size_t keyLength, bool extendsKeys);
    ~AesPrivacyProtocol() override;
    AesPrivacyProtocol(const AesPrivacyProtocol&) = delete;
    AesPrivacyProtocol& operator=(const AesPrivacyProtocol&) = delete;

    const smi::OID& getID() const noexcept override { return id_; }
    const char* getName() const noexcept override { return name_; }
    std::size_t getKeyLength() const noexcept override { return keyLength_; }

    SecretBytes extendKey(SecretBytes localizedKey,
                          const AuthenticationProtocol& authProtocol) const override;
    Encrypted encrypt(std::span<const std::uint8_t> plaintext, const SecretBytes& key,
                      std::int32_t engineBoots, std::int32_t engineTime) const override;
    std::optional<std::vector<std::uint8_t>> decrypt(
        std::span<const std::uint8_t> ciphertext, const SecretBytes& key, std::int32_t engineBoots,
        std::int32_t engineTime, std::span<const std::uint8_t> privacyParameters) const override;

  private:
    smi::OID id_;
    const char* name_;
    std::size_t keyLength_;
    bool extendsKeys_;
    evp_cipher_st* cipher_;
    // The salt: a 64-bit counter from a random start, so no two messages under one key share
    // an IV (RFC 3826 3.1.2.1).
    mutable std::atomic<std::uint64_t> salt_;
};

}  // namespace platform::snmp::security
