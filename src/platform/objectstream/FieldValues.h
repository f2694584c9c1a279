// The field values of one object while it is read: one slot per field of its class chain,
// primitives as raw bits, objects as references. A field the stream lacks stays zero or absent.
// A byte or int array in a field is kept as its place in the stream until someone asks for it
// as an object, so a binding that only copies the elements (an OID, an octet string) never
// makes the array. Likewise a binding may take a HashMap field as its entries, so that a map
// it only turns into another map is never made.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/lang/Object.h"

namespace platform::objectstream {

class ClassBinding;
class ObjectReader;

// One entry of a HashMap as read, before the map is made: the key and the value, or the handle
// of the value when it is an array still kept as its bytes in the stream.
struct MapEntryItem {
    lang::Ref key;
    lang::Ref value;              // nullptr while the value is a raw array
    std::uint32_t rawHandle = 0;  // for a raw array value
};

class FieldValues {
  public:
    // The most fields one class chain of the catalogue may have.
    static constexpr std::size_t CAPACITY = 8;

    FieldValues() = default;
    FieldValues(const FieldValues&) = delete;
    FieldValues& operator=(const FieldValues&) = delete;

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
    // The object of the slot; an array kept in the stream is made now (once: later references
    // to it yield the same object).
    const lang::Ref& getObject(std::size_t slot) const;
    // The raw big-endian elements of the array in the slot when the slot holds an array of the
    // class `arrayClass` not yet made into an object; otherwise nothing (use getObject).
    std::optional<std::span<const std::uint8_t>> rawArray(std::size_t slot,
                                                          const ClassBinding& arrayClass) const;
    // For a binding that takes a HashMap field as entries (ClassBinding::takesMapEntries): the
    // entries of the map in the slot in stream order, equal keys not yet merged, as long as the
    // map has not been made into an object; otherwise nothing (use getObject).
    std::optional<std::span<const MapEntryItem>> mapEntries(std::size_t slot,
                                                            const ClassBinding& mapClass) const;
    // The raw big-endian elements of an entry's value when it is an array of the class
    // `arrayClass` kept in the stream; otherwise nothing (use the entry's value).
    std::optional<std::span<const std::uint8_t>> rawValue(const MapEntryItem& entry,
                                                          const ClassBinding& arrayClass) const;

    void setBits(std::size_t slot, std::int64_t bits) { slots_[slot].bits = bits; }
    void setObject(std::size_t slot, lang::Ref object) {
        Slot& s = slots_[slot];
        s.object = std::move(object);
        s.rawClass = nullptr;
    }
    // For the reader: the slot holds the array of class `arrayClass` (or the map of that class
    // taken as entries) that has the handle index `handle` and is still only in the stream.
    void setRawArray(std::size_t slot, ObjectReader& reader, const ClassBinding& arrayClass,
                     std::size_t handle) {
        Slot& s = slots_[slot];
        s.object = nullptr;
        s.rawClass = &arrayClass;
        s.bits = static_cast<std::int64_t>(handle);
        reader_ = &reader;
    }

    // The value a class's own read method made (a collection), taken by construct().
    lang::Ref built;
    // For the reader: where a HashMap's read method puts the entries instead of making the map.
    std::vector<MapEntryItem>* entriesOut = nullptr;

  private:
    std::int64_t bits(std::size_t slot) const { return slots_[slot].bits; }
    struct Slot {
        std::int64_t bits = 0;  // for a raw array: its handle index
        mutable lang::Ref object;
        const ClassBinding* rawClass = nullptr;
    };
    std::array<Slot, CAPACITY> slots_{};
    ObjectReader* reader_ = nullptr;
};

}  // namespace platform::objectstream
