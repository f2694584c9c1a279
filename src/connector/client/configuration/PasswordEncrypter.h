// Encrypts the proxy password kept in "proxy.properties" and decrypts it again: AES-256 in ECB
// mode with PKCS#5 padding, under a key derived with PBKDF2-HMAC-SHA-256 (65536 iterations)
// from the installation's pass phrase and salt, written as padded Base64. The same settings
// give the same cipher text for the same password on every installation.
//
// Deriving the key is the costly step and happens once per instance. An instance is used by one
// thread at a time; every user makes its own.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "connector/client/configuration/EncryptionSettings.h"

struct evp_cipher_ctx_st;

namespace connector::client::configuration {

class PasswordEncrypter {
  public:
    static constexpr int ITERATIONS = 65536;

    // With the installation's settings (EncryptionSettings::installed()).
    PasswordEncrypter();
    explicit PasswordEncrypter(const EncryptionSettings& settings);
    ~PasswordEncrypter();
    PasswordEncrypter(const PasswordEncrypter&) = delete;
    PasswordEncrypter& operator=(const PasswordEncrypter&) = delete;

    // The text's UTF-8 bytes, encrypted and written as Base64. Throws EncryptionException.
    std::string encrypt(std::string_view plainText);
    // The inverse of encrypt; bytes that are no valid UTF-8 become U+FFFD. Strict Base64, a
    // length that is no multiple of 16 and bad padding throw EncryptionException.
    std::string decrypt(std::string_view encryptedText);

  private:
    struct CipherFree {
        void operator()(evp_cipher_ctx_st* cipher) const;
    };
    std::unique_ptr<evp_cipher_ctx_st, CipherFree> cipher_;
    std::array<unsigned char, 32> secretKey_{};
};

}  // namespace connector::client::configuration
