#include "platform/snmp/security/DesPrivacyProtocol.h"

#include <array>

#include <openssl/evp.h>
#include <openssl/provider.h>
#include <openssl/rand.h>

#include "platform/lang/Exceptions.h"
#include "platform/snmp/security/CipherRun.h"

namespace platform::snmp::security {

namespace {

constexpr std::size_t BLOCK = 8;

// Made once and never released: receive threads may still decrypt while the process exits.
const EVP_CIPHER* desCbc() noexcept {
    static const EVP_CIPHER* cipher = []() -> const EVP_CIPHER* {
        OSSL_LIB_CTX* context = OSSL_LIB_CTX_new();
        if (!context) return nullptr;
        if (!OSSL_PROVIDER_load(context, "legacy")) {
            OSSL_LIB_CTX_free(context);
            return nullptr;
        }
        return EVP_CIPHER_fetch(context, "DES-CBC", nullptr);
    }();
    return cipher;
}

std::uint64_t randomStart() {
    std::uint64_t value = 0;
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1) {
        throw lang::IllegalStateException("No random salt start");
    }
    return value;
}

std::array<std::uint8_t, BLOCK> initialVector(const SecretBytes& key,
                                              std::span<const std::uint8_t> salt) {
    std::array<std::uint8_t, BLOCK> iv{};
    for (std::size_t i = 0; i < BLOCK; ++i) iv[i] = key.data()[BLOCK + i] ^ salt[i];
    return iv;
}

}  // namespace

const smi::OID DesPrivacyProtocol::ID{1, 3, 6, 1, 6, 3, 10, 1, 2, 2};

DesPrivacyProtocol::DesPrivacyProtocol() : salt_(randomStart()) {}

bool DesPrivacyProtocol::isAvailable() noexcept {
    return desCbc() != nullptr;
}

PrivacyProtocol::Encrypted DesPrivacyProtocol::encrypt(std::span<const std::uint8_t> plaintext,
                                                       const SecretBytes& key,
                                                       std::int32_t /*engineBoots*/,
                                                       std::int32_t /*engineTime*/) const {
    const EVP_CIPHER* cipher = desCbc();
    if (!cipher) {
        throw lang::IOException("DES is not available: OpenSSL's legacy provider cannot be loaded");
    }
    if (key.size() < getKeyLength()) throw lang::IllegalArgumentException("Privacy key too short");
    Encrypted out;
    out.privacyParameters.resize(PRIVACY_PARAMETERS_LENGTH);
    const std::uint64_t salt = salt_.fetch_add(1, std::memory_order_relaxed);
    for (std::size_t i = 0; i < BLOCK; ++i) {
        out.privacyParameters[i] = static_cast<std::uint8_t>(salt >> (8 * (BLOCK - 1 - i)));
    }
    // The pad octets' value does not matter (RFC 3414 8.1.1.2); the receiver reads the scoped
    // PDU's own length.
    std::vector<std::uint8_t> padded(plaintext.begin(), plaintext.end());
    padded.resize((plaintext.size() + BLOCK - 1) / BLOCK * BLOCK, 0);
    const auto iv = initialVector(key, out.privacyParameters);
    auto ciphertext = cipherRun(cipher, true, key.first(BLOCK), iv, padded);
    if (!ciphertext) throw lang::IOException("DES encryption failed");
    out.ciphertext = std::move(*ciphertext);
    return out;
}

std::optional<std::vector<std::uint8_t>> DesPrivacyProtocol::decrypt(
    std::span<const std::uint8_t> ciphertext, const SecretBytes& key, std::int32_t /*engineBoots*/,
    std::int32_t /*engineTime*/, std::span<const std::uint8_t> privacyParameters) const {
    const EVP_CIPHER* cipher = desCbc();
    if (!cipher || privacyParameters.size() != PRIVACY_PARAMETERS_LENGTH || ciphertext.empty() ||
        ciphertext.size() % BLOCK != 0 || key.size() < getKeyLength()) {
        return std::nullopt;
    }
    const auto iv = initialVector(key, privacyParameters);
    return cipherRun(cipher, false, key.first(BLOCK), iv, ciphertext);
}

}  // namespace platform::snmp::security
