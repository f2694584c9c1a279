#include "connector/client/configuration/PasswordEncrypter.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <cstdint>
#include <vector>

#include "connector/client/configuration/EncryptionException.h"
#include "platform/codec/Base64.h"
#include "platform/lang/Text.h"

namespace connector::client::configuration {
namespace {

using CipherFailure =
    platform::lang::Failure<"java.security.GeneralSecurityException", platform::lang::Exception>;

constexpr int BLOCK = 16;

// The failure of an OpenSSL step, with the library's own reason where it gives one.
[[noreturn]] void cipherFailure(std::string_view step) {
    std::string text(step);
    if (const unsigned long code = ERR_get_error(); code != 0) {
        char reason[256];
        ERR_error_string_n(code, reason, sizeof reason);
        text += ": ";
        text += reason;
    }
    ERR_clear_error();
    throw CipherFailure(text);
}

// Runs a step and wraps any failure of it, as every operation's contract says.
template <class F>
auto wrapped(F&& step) {
    try {
        return step();
    } catch (...) {
        throw EncryptionException(std::current_exception());
    }
}

}  // namespace

void PasswordEncrypter::CipherFree::operator()(evp_cipher_ctx_st* cipher) const {
    EVP_CIPHER_CTX_free(cipher);
}

PasswordEncrypter::PasswordEncrypter() : PasswordEncrypter(EncryptionSettings::installed()) {}

PasswordEncrypter::PasswordEncrypter(const EncryptionSettings& settings) {
    wrapped([&] {
        cipher_.reset(EVP_CIPHER_CTX_new());
        if (!cipher_) cipherFailure("Cannot create the AES cipher");
        const std::string& password = settings.getPassPhrase();
        const std::string& salt = settings.getSalt();
        if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                              reinterpret_cast<const unsigned char*>(salt.data()),
                              static_cast<int>(salt.size()), ITERATIONS, EVP_sha256(),
                              static_cast<int>(secretKey_.size()), secretKey_.data()) != 1)
            cipherFailure("Cannot derive the key");
        return 0;
    });
}

PasswordEncrypter::~PasswordEncrypter() {
    OPENSSL_cleanse(secretKey_.data(), secretKey_.size());
}

std::string PasswordEncrypter::encrypt(std::string_view plainText) {
    return wrapped([&] {
        if (plainText.size() > static_cast<std::size_t>(INT32_MAX - BLOCK))
            throw CipherFailure("Text too long to encrypt");
        if (EVP_EncryptInit_ex(cipher_.get(), EVP_aes_256_ecb(), nullptr, secretKey_.data(),
                               nullptr) != 1)
            cipherFailure("Cannot set the cipher to encryption");
        std::vector<unsigned char> out(plainText.size() / BLOCK * BLOCK + BLOCK);
        int written = 0;
        int last = 0;
        if (EVP_EncryptUpdate(cipher_.get(), out.data(), &written,
                              reinterpret_cast<const unsigned char*>(plainText.data()),
                              static_cast<int>(plainText.size())) != 1 ||
            EVP_EncryptFinal_ex(cipher_.get(), out.data() + written, &last) != 1)
            cipherFailure("Cannot encrypt");
        out.resize(static_cast<std::size_t>(written + last));
        return platform::codec::Base64::encode(out);
    });
}

std::string PasswordEncrypter::decrypt(std::string_view encryptedText) {
    return wrapped([&] {
        const std::vector<std::uint8_t> bytes = platform::codec::Base64::decode(encryptedText);
        if (bytes.empty() || bytes.size() % BLOCK != 0)
            throw CipherFailure("Cipher text of " + std::to_string(bytes.size()) +
                                " bytes is no whole number of 16-byte blocks");
        if (bytes.size() > static_cast<std::size_t>(INT32_MAX))
            throw CipherFailure("Cipher text too long");
        if (EVP_DecryptInit_ex(cipher_.get(), EVP_aes_256_ecb(), nullptr, secretKey_.data(),
                               nullptr) != 1)
            cipherFailure("Cannot set the cipher to decryption");
        std::vector<unsigned char> out(bytes.size() + BLOCK);
        int written = 0;
        int last = 0;
        if (EVP_DecryptUpdate(cipher_.get(), out.data(), &written, bytes.data(),
                              static_cast<int>(bytes.size())) != 1)
            cipherFailure("Cannot decrypt");
        if (EVP_DecryptFinal_ex(cipher_.get(), out.data() + written, &last) != 1) {
            OPENSSL_cleanse(out.data(), out.size());
            cipherFailure("Bad padding: wrong key or damaged cipher text");
        }
        const std::string plain(reinterpret_cast<const char*>(out.data()),
                                static_cast<std::size_t>(written + last));
        OPENSSL_cleanse(out.data(), out.size());
        return platform::lang::sanitizeUtf8(plain);
    });
}

}  // namespace connector::client::configuration
