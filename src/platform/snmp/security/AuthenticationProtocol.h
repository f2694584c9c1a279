// An authentication protocol of the user-based security model (RFC 3414, RFC 7860): how a pass
// phrase becomes a key, how that key is bound to one authoritative engine, and the truncated
// message authentication code that travels in msgAuthenticationParameters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/snmp/security/SecretBytes.h"
#include "platform/snmp/smi/OID.h"

namespace platform::snmp::security {

class AuthenticationProtocol {
  public:
    virtual ~AuthenticationProtocol() = default;

    virtual const smi::OID& getID() const noexcept = 0;
    // The protocol's name as tools show it ("SHA-256").
    virtual const char* getName() const noexcept = 0;
    // Octets of the code in msgAuthenticationParameters.
    virtual std::size_t getAuthenticationCodeLength() const noexcept = 0;
    // Octets of the hash, and so of every key the protocol makes.
    virtual std::size_t getDigestLength() const noexcept = 0;

    // The pass-phrase key Ku (RFC 3414 A.2): the hash of a megabyte of the repeated pass
    // phrase. Costly by design; callers keep the result.
    virtual SecretBytes passwordToKey(std::span<const std::uint8_t> passphrase) const = 0;
    // The localized key Kul = H(Ku || engineID || Ku).
    virtual SecretBytes localizeKey(const SecretBytes& key,
                                    std::span<const std::uint8_t> engineID) const = 0;
    // The plain hash, which key extensions of privacy protocols build on.
    virtual SecretBytes hash(std::span<const std::uint8_t> data) const = 0;

    // Writes the code for `message` into the code field at `codeOffset`, whose
    // getAuthenticationCodeLength() octets the message already holds (as zeros or anything:
    // they count as zeros).
    virtual void authenticate(const SecretBytes& key, std::span<std::uint8_t> message,
                              std::size_t codeOffset) const = 0;
    // True when the code at `codeOffset` is the one `key` gives for the rest of `message`.
    virtual bool isAuthentic(const SecretBytes& key, std::span<const std::uint8_t> message,
                             std::size_t codeOffset) const = 0;
};

}  // namespace platform::snmp::security
