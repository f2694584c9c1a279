#include "platform/snmp/security/SecretBytes.h"

#include <openssl/crypto.h>

namespace platform::snmp::security {

SecretBytes& SecretBytes::operator=(const SecretBytes& other) {
    if (this != &other) {
        wipe();
        bytes_ = other.bytes_;
    }
    return *this;
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
        wipe();
        bytes_ = std::move(other.bytes_);
        other.bytes_.clear();
    }
    return *this;
}

SecretBytes::~SecretBytes() {
    wipe();
}

void SecretBytes::append(std::span<const std::uint8_t> more) {
    std::vector<std::uint8_t> grown;
    grown.reserve(bytes_.size() + more.size());
    grown.insert(grown.end(), bytes_.begin(), bytes_.end());
    grown.insert(grown.end(), more.begin(), more.end());
    wipe();
    bytes_ = std::move(grown);
}

bool SecretBytes::sameAs(const SecretBytes& other) const noexcept {
    return size() == other.size() && CRYPTO_memcmp(data(), other.data(), size()) == 0;
}

void SecretBytes::wipe() noexcept {
    if (!bytes_.empty()) OPENSSL_cleanse(bytes_.data(), bytes_.size());
}

}  // namespace platform::snmp::security
