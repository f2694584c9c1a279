// The BER tags that SNMP messages and variable bindings use (RFC 1157, RFC 3416).
#pragma once

#include <cstdint>

namespace platform::snmp::smi::ber {

inline constexpr std::uint8_t INTEGER = 0x02;
inline constexpr std::uint8_t OCTET_STRING = 0x04;
inline constexpr std::uint8_t NULL_TAG = 0x05;
inline constexpr std::uint8_t OBJECT_IDENTIFIER = 0x06;
inline constexpr std::uint8_t SEQUENCE = 0x30;
inline constexpr std::uint8_t IP_ADDRESS = 0x40;
inline constexpr std::uint8_t COUNTER32 = 0x41;
inline constexpr std::uint8_t GAUGE32 = 0x42;
inline constexpr std::uint8_t TIMETICKS = 0x43;
inline constexpr std::uint8_t OPAQUE = 0x44;
inline constexpr std::uint8_t COUNTER64 = 0x46;
inline constexpr std::uint8_t NO_SUCH_OBJECT = 0x80;
inline constexpr std::uint8_t NO_SUCH_INSTANCE = 0x81;
inline constexpr std::uint8_t END_OF_MIB_VIEW = 0x82;

}  // namespace platform::snmp::smi::ber
