// msgSecurityParameters of the user-based security model (RFC 3414 2.4): the authoritative
// engine's ID, boots and time, the user name, and the authentication and privacy parameters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/snmp/smi/OctetString.h"

namespace platform::snmp::security {

struct UsmSecurityParameters {
    // RFC 3414 bounds the engine ID to 32 octets (RFC 3411 SnmpEngineID).
    static constexpr std::size_t MAX_ENGINE_ID_LENGTH = 32;

    smi::OctetString authoritativeEngineID;
    std::int32_t authoritativeEngineBoots = 0;
    std::int32_t authoritativeEngineTime = 0;
    smi::OctetString userName;
    std::vector<std::uint8_t> authenticationParameters;
    std::vector<std::uint8_t> privacyParameters;

    struct Encoded {
        std::vector<std::uint8_t> bytes;
        // Where the contents of msgAuthenticationParameters begin in `bytes`.
        std::size_t authenticationOffset;
    };
    Encoded encode() const;

    struct Decoded;
    // The whole of `bytes` is one UsmSecurityParameters. Throws lang::IOException when it is
    // malformed or a field is out of its range.
    static Decoded decode(std::span<const std::uint8_t> bytes);
};

struct UsmSecurityParameters::Decoded {
    UsmSecurityParameters parameters;
    std::size_t authenticationOffset;
};

}  // namespace platform::snmp::security
