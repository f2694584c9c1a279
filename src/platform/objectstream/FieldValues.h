// The field values of one object while it is read: one slot per field of its class chain,
// primitives as raw bits, objects as references. A field the stream lacks stays zero or absent.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "platform/lang/Object.h"

namespace platform::objectstream {

class FieldValues {
  public:
    // The most fields one class chain of the catalogue may have.
    static constexpr std::size_t CAPACITY = 8;

    std::int8_t getByte(std::size_t slot) const { return static_cast<std::int8_t>(bits(slot)); }
    char16_t getChar(std::size_t slot) const { return static_cast<char16_t>(bits(slot)); }
    std::int16_t getShort(std::size_t slot) const { return static_cast<std::int16_t>(bits(slot)); }
    std::int32_t getInt(std::size_t slot) const { return static_cast<std::int32_t>(bits(slot)); }
    std::int64_t getLong(std::size_t slot) const { return bits(slot); }
    bool getBoolean(std::size_t slot) const { return bits(slot) != 0; }
    float getFloat(std::size_t slot) const {
        return std::bit_cast<float>(static_cast<std::uint32_t>(bits(slot)));
    }
    double getDouble(std::size_t slot) const { return std::bit_cast<double>(bits(slot)); }
    const lang::Ref& getObject(std::size_t slot) const { return slots_[slot].object; }

    void setBits(std::size_t slot, std::int64_t bits) { slots_[slot].bits = bits; }
    void setObject(std::size_t slot, lang::Ref object) { slots_[slot].object = std::move(object); }

    // The value a class's own read method made (a collection), taken by construct().
    lang::Ref built;

  private:
    std::int64_t bits(std::size_t slot) const { return slots_[slot].bits; }
    struct Slot {
        std::int64_t bits = 0;
        lang::Ref object;
    };
    std::array<Slot, CAPACITY> slots_{};
};

}  // namespace platform::objectstream
