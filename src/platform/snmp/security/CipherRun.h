// One pass of an OpenSSL cipher over a whole buffer, without padding: the shared core of the
// privacy protocols.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

struct evp_cipher_st;

namespace platform::snmp::security {

// Nothing when OpenSSL refuses the key, the IV or the input.
std::optional<std::vector<std::uint8_t>> cipherRun(const evp_cipher_st* cipher, bool encrypt,
                                                   std::span<const std::uint8_t> key,
                                                   std::span<const std::uint8_t> iv,
                                                   std::span<const std::uint8_t> input);

}  // namespace platform::snmp::security
