// The HMAC authentication protocols: HMAC-MD5-96 and HMAC-SHA-96 (RFC 3414) and the HMAC-SHA-2
// protocols of RFC 7860, each the HMAC of one hash truncated to the protocol's code length.
#pragma once

#include <memory>

#include "platform/snmp/security/AuthenticationProtocol.h"

struct evp_md_st;

namespace platform::snmp::security {

class HmacAuthenticationProtocol final : public AuthenticationProtocol {
  public:
    // usmHMACMD5AuthProtocol and the others under 1.3.6.1.6.3.10.1.1.
    static const smi::OID MD5_ID;
    static const smi::OID SHA_ID;
    static const smi::OID SHA224_ID;
    static const smi::OID SHA256_ID;
    static const smi::OID SHA384_ID;
    static const smi::OID SHA512_ID;

    static std::shared_ptr<const HmacAuthenticationProtocol> md5();
    static std::shared_ptr<const HmacAuthenticationProtocol> sha1();
    static std::shared_ptr<const HmacAuthenticationProtocol> sha224();
    static std::shared_ptr<const HmacAuthenticationProtocol> sha256();
    static std::shared_ptr<const HmacAuthenticationProtocol> sha384();
    static std::shared_ptr<const HmacAuthenticationProtocol> sha512();

    // `digestName` is OpenSSL's name of the hash. Throws lang::IllegalStateException when
    // OpenSSL does not offer it.
    HmacAuthenticationProtocol(smi::OID id, const char* name, const char* digestName,
                               std::size_t codeLength);
    ~HmacAuthenticationProtocol() override;
    HmacAuthenticationProtocol(const HmacAuthenticationProtocol&) = delete;
    HmacAuthenticationProtocol& operator=(const HmacAuthenticationProtocol&) = delete;

    const smi::OID& getID() const noexcept override { return id_; }
    const char* getName() const noexcept override { return name_; }
    std::size_t getAuthenticationCodeLength() const noexcept override { return codeLength_; }
    std::size_t getDigestLength() const noexcept override { return digestLength_; }

    SecretBytes passwordToKey(std::span<const std::uint8_t> passphrase) const override;
    SecretBytes localizeKey(const SecretBytes& key,
                            std::span<const std::uint8_t> engineID) const override;
    SecretBytes hash(std::span<const std::uint8_t> data) const override;

    void authenticate(const SecretBytes& key, std::span<std::uint8_t> message,
                      std::size_t codeOffset) const override;
    bool isAuthentic(const SecretBytes& key, std::span<const std::uint8_t> message,
                     std::size_t codeOffset) const override;

  private:
    // The full HMAC of `message` with the code field counted as zeros.
    SecretBytes mac(const SecretBytes& key, std::span<const std::uint8_t> message,
                    std::size_t codeOffset) const;

    smi::OID id_;
    const char* name_;
    evp_md_st* digest_;
    std::size_t digestLength_;
    std::size_t blockLength_;
    std::size_t codeLength_;
};

}  // namespace platform::snmp::security
