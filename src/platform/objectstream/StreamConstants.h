// The constants of the Java object serialization stream protocol: magic, version, type codes,
// class descriptor flags and the first handle.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform::objectstream {

inline constexpr std::uint16_t STREAM_MAGIC = 0xACED;
inline constexpr std::uint16_t STREAM_VERSION = 5;
// Handles count up from here, one per class descriptor, object, string, array and enum
// constant, in stream order.
inline constexpr std::int32_t BASE_HANDLE = 0x7E0000;

inline constexpr std::uint8_t TC_NULL = 0x70;
inline constexpr std::uint8_t TC_REFERENCE = 0x71;
inline constexpr std::uint8_t TC_CLASSDESC = 0x72;
inline constexpr std::uint8_t TC_OBJECT = 0x73;
inline constexpr std::uint8_t TC_STRING = 0x74;
inline constexpr std::uint8_t TC_ARRAY = 0x75;
inline constexpr std::uint8_t TC_CLASS = 0x76;
inline constexpr std::uint8_t TC_BLOCKDATA = 0x77;
inline constexpr std::uint8_t TC_ENDBLOCKDATA = 0x78;
inline constexpr std::uint8_t TC_RESET = 0x79;
inline constexpr std::uint8_t TC_BLOCKDATALONG = 0x7A;
inline constexpr std::uint8_t TC_EXCEPTION = 0x7B;
inline constexpr std::uint8_t TC_LONGSTRING = 0x7C;
inline constexpr std::uint8_t TC_PROXYCLASSDESC = 0x7D;
inline constexpr std::uint8_t TC_ENUM = 0x7E;

inline constexpr std::uint8_t SC_WRITE_METHOD = 0x01;
inline constexpr std::uint8_t SC_SERIALIZABLE = 0x02;
inline constexpr std::uint8_t SC_EXTERNALIZABLE = 0x04;
inline constexpr std::uint8_t SC_BLOCK_DATA = 0x08;
inline constexpr std::uint8_t SC_ENUM = 0x10;

// "TC_OBJECT" and so on; "unknown" for a byte that is no type code.
std::string_view typeCodeName(std::uint8_t code) noexcept;

}  // namespace platform::objectstream
