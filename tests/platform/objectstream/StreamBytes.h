// Hand-made object streams for tests: big-endian values, names and class descriptors.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace objectstream_test {

class StreamBytes {
  public:
    StreamBytes& header() { return u16(0xACED).u16(5); }
    StreamBytes& u8(std::uint8_t v) {
        bytes.push_back(v);
        return *this;
    }
    StreamBytes& u16(std::uint16_t v) { return u8(v >> 8).u8(v & 0xFF); }
    StreamBytes& i32(std::int32_t v) {
        for (int s = 24; s >= 0; s -= 8)
            u8(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> s));
        return *this;
    }
    StreamBytes& i64(std::int64_t v) {
        for (int s = 56; s >= 0; s -= 8)
            u8(static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) >> s));
        return *this;
    }
    // u16 length + bytes (ASCII names).
    StreamBytes& utf(std::string_view s) {
        u16(static_cast<std::uint16_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    StreamBytes& raw(std::initializer_list<std::uint8_t> v) {
        bytes.insert(bytes.end(), v);
        return *this;
    }
    StreamBytes& raw(const std::vector<std::uint8_t>& v) {
        bytes.insert(bytes.end(), v.begin(), v.end());
        return *this;
    }
    // TC_CLASSDESC name suid flags, then field count; the caller adds fields, the annotation
    // end and the super class.
    StreamBytes& classDesc(std::string_view name, std::int64_t suid, std::uint8_t flags,
                           std::uint16_t fieldCount) {
        return u8(0x72).utf(name).i64(suid).u8(flags).u16(fieldCount);
    }
    StreamBytes& primitiveField(char code, std::string_view name) {
        return u8(static_cast<std::uint8_t>(code)).utf(name);
    }
    StreamBytes& objectField(char code, std::string_view name, std::string_view type) {
        return u8(static_cast<std::uint8_t>(code)).utf(name).u8(0x74).utf(type);
    }
    // The descriptor of java.lang.Number (no fields, no super class).
    StreamBytes& numberDesc() {
        return classDesc("java.lang.Number", -8742448824652078965LL, 0x02, 0).u8(0x78).u8(0x70);
    }
    // The full descriptor of java.lang.Long with its super class.
    StreamBytes& longDesc() {
        return classDesc("java.lang.Long", 4290774380558885855LL, 0x02, 1)
            .primitiveField('J', "value")
            .u8(0x78)
            .numberDesc();
    }
    StreamBytes& linkedListDesc() {
        return classDesc("java.util.LinkedList", 876323262645176354LL, 0x03, 0).u8(0x78).u8(0x70);
    }
    StreamBytes& hashMapDesc() {
        return classDesc("java.util.HashMap", 362498820763181265LL, 0x03, 2)
            .primitiveField('F', "loadFactor")
            .primitiveField('I', "threshold")
            .u8(0x78)
            .u8(0x70);
    }
    // TC_BLOCKDATA of one int.
    StreamBytes& blockInt(std::int32_t v) { return u8(0x77).u8(4).i32(v); }

    std::vector<std::uint8_t> bytes;
};

}  // namespace objectstream_test
