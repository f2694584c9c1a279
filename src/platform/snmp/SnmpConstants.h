// Protocol numbers shared by the engine's parts: SNMP versions (as they travel in messages),
// security models (RFC 3411) and security levels.
#pragma once

#include <cstdint>

namespace platform::snmp {

struct SnmpConstants {
    static constexpr int VERSION_1 = 0;
    static constexpr int VERSION_2C = 1;
    static constexpr int VERSION_3 = 3;

    static constexpr std::uint16_t DEFAULT_PORT = 161;
    // The largest message a UDP datagram over IPv4 carries.
    static constexpr std::size_t MAX_MESSAGE_SIZE = 65507;
};

struct SecurityLevel {
    static constexpr int NOAUTH_NOPRIV = 1;
    static constexpr int AUTH_NOPRIV = 2;
    static constexpr int AUTH_PRIV = 3;
};

}  // namespace platform::snmp
