#include "platform/snmp/security/AesPrivacyProtocol.h"

#include <algorithm>
#include <array>
#include <string>

#include <openssl/evp.h>
#include <openssl/rand.h>

#include "platform/lang/Exceptions.h"
#include "platform/snmp/security/CipherRun.h"

namespace platform::snmp::security {

namespace {

constexpr std::size_t IV_LENGTH = 16;

std::uint64_t randomStart() {
    std::uint64_t value = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1) {
        throw lang::IllegalStateException("No random salt start");
    }
    return value;
}

void putBigEndian(std::uint8_t* out, std::uint64_t value, std::size_t octets) {
    for (std::size_t i = 0; i < octets; ++i) {
        out[i] = static_cast<std::uint8_t>(value >> (8 * (octets - 1 - i)));
    }
}

std::array<std::uint8_t, IV_LENGTH> initialVector(std::int32_t engineBoots, std::int32_t engineTime,
                                                  std::span<const std::uint8_t> salt) {
    std::array<std::uint8_t, IV_LENGTH> iv{};
    putBigEndian(iv.data(), static_cast<std::uint32_t>(engineBoots), 4);
    putBigEndian(iv.data() + 4, static_cast<std::uint32_t>(engineTime), 4);
    std::copy(salt.begin(), salt.end(), iv.begin() + 8);
    return iv;
}

}  // namespace

const smi::OID AesPrivacyProtocol::AES128_ID{1, 3, 6, 1, 6, 3, 10, 1, 2, 4};
const smi::OID AesPrivacyProtocol::AES192_ID{1, 3, 6, 1, 4, 1, 4976, 2, 2, 1, 1, 1};
const smi::OID AesPrivacyProtocol::AES256_ID{1, 3, 6, 1, 4, 1, 4976, 2, 2, 1, 1, 2};
const smi::OID AesPrivacyProtocol::AES192_ALTERNATE_ID{1, 3, 6, 1, 4, 1, 14832, 1, 3};
const smi::OID AesPrivacyProtocol::AES256_ALTERNATE_ID{1, 3, 6, 1, 4, 1, 14832, 1, 4};

std::shared_ptr<const AesPrivacyProtocol> AesPrivacyProtocol::aes128() {
    return std::make_shared<const AesPrivacyProtocol>(AES128_ID, "AES", 16, false);
}
std::shared_ptr<const AesPrivacyProtocol> AesPrivacyProtocol::aes192(const smi::OID& id) {
    return std::make_shared<const AesPrivacyProtocol>(id, "AES-192", 24, true);
}
std::shared_ptr<const AesPrivacyProtocol> AesPrivacyProtocol::aes256(const smi::OID& id) {
    return std::make_shared<const AesPrivacyProtocol>(id, "AES-256", 32, true);
}

AesPrivacyProtocol::AesPrivacyProtocol(smi::OID id, const char* name, std::size_t keyLength,
                                       bool extendsKeys)
    : id_(std::move(id)),
      name_(name),
      keyLength_(keyLength),
      extendsKeys_(extendsKeys),
      cipher_(nullptr),
      salt_(randomStart()) {
    const char* cipherName = keyLength == 16   ? "AES-128-CFB"
                             : keyLength == 24 ? "AES-192-CFB"
                             : keyLength == 32 ? "AES-256-CFB"
                                               : nullptr;
    if (!cipherName) throw lang::IllegalArgumentException("AES key length must be 16, 24 or 32");
    cipher_ = EVP_CIPHER_fetch(nullptr, cipherName, nullptr);
    if (!cipher_)
        throw lang::IllegalStateException(std::string("Cipher not available: ") + cipherName);
}

AesPrivacyProtocol::~AesPrivacyProtocol() {
    EVP_CIPHER_free(cipher_);
}

SecretBytes AesPrivacyProtocol::extendKey(SecretBytes localizedKey,
                                          const AuthenticationProtocol& authProtocol) const {
    if (!extendsKeys_ || localizedKey.size() >= keyLength_) {
        return PrivacyProtocol::extendKey(std::move(localizedKey), authProtocol);
    }
    if (localizedKey.empty()) throw lang::IllegalArgumentException("Empty privacy key");
    while (localizedKey.size() < keyLength_) {
        const SecretBytes more = authProtocol.hash(localizedKey.view());
        localizedKey.append(more.view());
    }
    return localizedKey;
}

PrivacyProtocol::Encrypted AesPrivacyProtocol::encrypt(std::span<const std::uint8_t> plaintext,
                                                       const SecretBytes& key,
                                                       std::int32_t engineBoots,
                                                       std::int32_t engineTime) const {
    if (key.size() < keyLength_) throw lang::IllegalArgumentException("Privacy key too short");
    Encrypted out;
    out.privacyParameters.resize(PRIVACY_PARAMETERS_LENGTH);
    putBigEndian(out.privacyParameters.data(), salt_.fetch_add(1, std::memory_order_relaxed), 8);
    const auto iv = initialVector(engineBoots, engineTime, out.privacyParameters);
    auto ciphertext = cipherRun(cipher_, true, key.first(keyLength_), iv, plaintext);
    if (!ciphertext) throw lang::IOException(std::string(name_) + " encryption failed");
    out.ciphertext = std::move(*ciphertext);
    return out;
}

std::optional<std::vector<std::uint8_t>> AesPrivacyProtocol::decrypt(
    std::span<const std::uint8_t> ciphertext, const SecretBytes& key, std::int32_t engineBoots,
    std::int32_t engineTime, std::span<const std::uint8_t> privacyParameters) const {
    if (privacyParameters.size() != PRIVACY_PARAMETERS_LENGTH || ciphertext.empty() ||
        key.size() < keyLength_) {
        return std::nullopt;
    }
    const auto iv = initialVector(engineBoots, engineTime, privacyParameters);
    return cipherRun(cipher_, false, key.first(keyLength_), iv, ciphertext);
}

}  // namespace platform::snmp::security
