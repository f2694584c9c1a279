#include "platform/snmp/security/HmacAuthenticationProtocol.h"

#include <algorithm>
#include <array>
#include <string>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "platform/lang/Exceptions.h"

namespace platform::snmp::security {

namespace {

constexpr std::size_t PASSWORD_STREAM_LENGTH = 1048576;  // RFC 3414 A.2
constexpr std::size_t MAX_BLOCK_LENGTH = 128;

struct DigestContext {
    explicit DigestContext(const EVP_MD* md) : ctx(EVP_MD_CTX_new()) {
        if (!ctx || EVP_DigestInit_ex2(ctx, md, nullptr) != 1) {
            EVP_MD_CTX_free(ctx);
            throw lang::IllegalStateException("Digest initialisation failed");
        }
    }
    ~DigestContext() { EVP_MD_CTX_free(ctx); }
    DigestContext(const DigestContext&) = delete;
    DigestContext& operator=(const DigestContext&) = delete;

    void update(std::span<const std::uint8_t> data) {
        if (!data.empty() && EVP_DigestUpdate(ctx, data.data(), data.size()) != 1) {
            throw lang::IllegalStateException("Digest update failed");
        }
    }
    void final(std::uint8_t* out) {
        if (EVP_DigestFinal_ex(ctx, out, nullptr) != 1) {
            throw lang::IllegalStateException("Digest failed");
        }
    }
    SecretBytes final(std::size_t length) {
        SecretBytes out(length);
        final(out.data());
        return out;
    }

    EVP_MD_CTX* ctx;
};

}  // namespace

const smi::OID HmacAuthenticationProtocol::MD5_ID{1, 3, 6, 1, 6, 3, 10, 1, 1, 2};
const smi::OID HmacAuthenticationProtocol::SHA_ID{1, 3, 6, 1, 6, 3, 10, 1, 1, 3};
const smi::OID HmacAuthenticationProtocol::SHA224_ID{1, 3, 6, 1, 6, 3, 10, 1, 1, 4};
const smi::OID HmacAuthenticationProtocol::SHA256_ID{1, 3, 6, 1, 6, 3, 10, 1, 1, 5};
const smi::OID HmacAuthenticationProtocol::SHA384_ID{1, 3, 6, 1, 6, 3, 10, 1, 1, 6};
const smi::OID HmacAuthenticationProtocol::SHA512_ID{1, 3, 6, 1, 6, 3, 10, 1, 1, 7};

std::shared_ptr<const HmacAuthenticationProtocol> HmacAuthenticationProtocol::md5() {
    return std::make_shared<const HmacAuthenticationProtocol>(MD5_ID, "MD5", "MD5", 12);
}
std::shared_ptr<const HmacAuthenticationProtocol> HmacAuthenticationProtocol::sha1() {
    return std::make_shared<const HmacAuthenticationProtocol>(SHA_ID, "SHA", "SHA1", 12);
}
std::shared_ptr<const HmacAuthenticationProtocol> HmacAuthenticationProtocol::sha224() {
    return std::make_shared<const HmacAuthenticationProtocol>(SHA224_ID, "SHA-224", "SHA224", 16);
}
std::shared_ptr<const HmacAuthenticationProtocol> HmacAuthenticationProtocol::sha256() {
    return std::make_shared<const HmacAuthenticationProtocol>(SHA256_ID, "SHA-256", "SHA256", 24);
}
std::shared_ptr<const HmacAuthenticationProtocol> HmacAuthenticationProtocol::sha384() {
    return std::make_shared<const HmacAuthenticationProtocol>(SHA384_ID, "SHA-384", "SHA384", 32);
}
std::shared_ptr<const HmacAuthenticationProtocol> HmacAuthenticationProtocol::sha512() {
    return std::make_shared<const HmacAuthenticationProtocol>(SHA512_ID, "SHA-512", "SHA512", 48);
}

HmacAuthenticationProtocol::HmacAuthenticationProtocol(smi::OID id, const char* name,
                                                       const char* digestName,
                                                       std::size_t codeLength)
    : id_(std::move(id)), name_(name), digest_(EVP_MD_fetch(nullptr, digestName, nullptr)) {
    if (!digest_) {
        throw lang::IllegalStateException(std::string("Digest not available: ") + digestName);
    }
    digestLength_ = static_cast<std::size_t>(EVP_MD_get_size(digest_));
    blockLength_ = static_cast<std::size_t>(EVP_MD_get_block_size(digest_));
    codeLength_ = codeLength;
    if (blockLength_ > MAX_BLOCK_LENGTH || codeLength_ > digestLength_) {
        EVP_MD_free(digest_);
        throw lang::IllegalStateException(std::string("Unusable digest: ") + digestName);
    }
}

HmacAuthenticationProtocol::~HmacAuthenticationProtocol() {
    EVP_MD_free(digest_);
}

SecretBytes HmacAuthenticationProtocol::passwordToKey(
    std::span<const std::uint8_t> passphrase) const {
    if (passphrase.empty()) throw lang::IllegalArgumentException("Empty pass phrase");
    // A run of whole pass phrases, fed again and again: the stream stays the repeated pass
    // phrase without building a megabyte.
    const std::size_t copies = (4096 + passphrase.size() - 1) / passphrase.size();
    SecretBytes run(copies * passphrase.size());
    for (std::size_t i = 0; i < copies; ++i) {
        std::copy(passphrase.begin(), passphrase.end(), run.data() + i * passphrase.size());
    }
    DigestContext digest(digest_);
    for (std::size_t left = PASSWORD_STREAM_LENGTH; left > 0;) {
        const std::size_t n = std::min(left, run.size());
        digest.update(run.first(n));
        left -= n;
    }
    return digest.final(digestLength_);
}

SecretBytes HmacAuthenticationProtocol::localizeKey(const SecretBytes& key,
                                                    std::span<const std::uint8_t> engineID) const {
    DigestContext digest(digest_);
    digest.update(key.view());
    digest.update(engineID);
    digest.update(key.view());
    return digest.final(digestLength_);
}

SecretBytes HmacAuthenticationProtocol::hash(std::span<const std::uint8_t> data) const {
    DigestContext digest(digest_);
    digest.update(data);
    return digest.final(digestLength_);
}

SecretBytes HmacAuthenticationProtocol::mac(const SecretBytes& key,
                                            std::span<const std::uint8_t> message,
                                            std::size_t codeOffset) const {
    // RFC 2104, with the code field of the message counted as zeros (RFC 3414 6.3.1).
    std::array<std::uint8_t, MAX_BLOCK_LENGTH> pad{};
    if (key.size() > blockLength_) {
        const SecretBytes hashed = hash(key.view());
        std::copy(hashed.view().begin(), hashed.view().end(), pad.begin());
    } else {
        std::copy(key.view().begin(), key.view().end(), pad.begin());
    }
    const std::array<std::uint8_t, MAX_BLOCK_LENGTH> zeros{};
    const std::span<const std::uint8_t> block(pad.data(), blockLength_);

    for (std::size_t i = 0; i < blockLength_; ++i) pad[i] ^= 0x36;
    DigestContext inner(digest_);
    inner.update(block);
    inner.update(message.first(codeOffset));
    inner.update(std::span(zeros.data(), codeLength_));
    inner.update(message.subspan(codeOffset + codeLength_));
    std::array<std::uint8_t, EVP_MAX_MD_SIZE> innerHash{};
    inner.final(innerHash.data());

    for (std::size_t i = 0; i < blockLength_; ++i) pad[i] ^= 0x36 ^ 0x5c;
    DigestContext outer(digest_);
    outer.update(block);
    outer.update(std::span(innerHash.data(), digestLength_));
    SecretBytes out = outer.final(digestLength_);
    OPENSSL_cleanse(pad.data(), pad.size());
    OPENSSL_cleanse(innerHash.data(), innerHash.size());
    return out;
}

void HmacAuthenticationProtocol::authenticate(const SecretBytes& key,
                                              std::span<std::uint8_t> message,
                                              std::size_t codeOffset) const {
    if (codeOffset > message.size() || message.size() - codeOffset < codeLength_) {
        throw lang::IllegalArgumentException("Authentication code field outside the message");
    }
    const SecretBytes code = mac(key, message, codeOffset);
    std::copy_n(code.data(), codeLength_, message.begin() + codeOffset);
}

bool HmacAuthenticationProtocol::isAuthentic(const SecretBytes& key,
                                             std::span<const std::uint8_t> message,
                                             std::size_t codeOffset) const {
    if (codeOffset > message.size() || message.size() - codeOffset < codeLength_) return false;
    const SecretBytes code = mac(key, message, codeOffset);
    return CRYPTO_memcmp(code.data(), message.data() + codeOffset, codeLength_) == 0;
}

}  // namespace platform::snmp::security
