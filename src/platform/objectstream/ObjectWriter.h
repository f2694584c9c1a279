// Writes one object stream from values, asking a class catalogue how each value is written.
// Handles are given in stream order; an object met again (the same object, not merely an equal
// one) is written as a back-reference; each class descriptor is written once per stream.
// Not thread-safe; one writer per stream.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "platform/lang/Object.h"
#include "platform/objectstream/ClassBinding.h"

namespace platform::objectstream {

class ObjectWriter {
  public:
    // Writes the stream header.
    explicit ObjectWriter(const ClassCatalog& catalog, std::size_t initialCapacity = 4096);
    ObjectWriter(const ObjectWriter&) = delete;
    ObjectWriter& operator=(const ObjectWriter&) = delete;

    // Writes a value: TC_NULL, a back-reference, a string item or, through its binding, a new
    // object, array or enum constant. Throws NotSerializableException for a value the
    // catalogue cannot write.
    void writeObject(const lang::Ref& value);
    // The stream's bytes; the writer is spent afterwards.
    std::vector<std::uint8_t> finish();

    // ---- For bindings.
    // TC_OBJECT, the class descriptor and the object's handle, which it returns. `identity` is
    // the value that a later occurrence refers back to: the object itself, the source of a
    // replacement form, or nothing for a fresh object that nothing else shares.
    std::int32_t beginObject(const ClassBinding& cls, const lang::Ref& identity);
    // TC_REFERENCE to a handle given earlier in this stream.
    void writeReference(std::int32_t handle) {
        put(0x71);
        writeInt(handle);
    }
    // TC_ARRAY, the class descriptor, the array's handle and its length; elements follow.
    void beginArray(const ClassBinding& cls, const lang::Ref& identity, std::int32_t length);
    // TC_ENUM, the class descriptor, the constant's handle and its name.
    void writeEnum(const ClassBinding& cls, const lang::Ref& constant, std::string_view name);
    // A new string item with a handle of its own and no identity.
    void writeNewString(std::string_view utf8);

    void writeByte(std::int8_t value) { put(static_cast<std::uint8_t>(value)); }
    void writeBoolean(bool value) { put(value ? 1 : 0); }
    void writeShort(std::int16_t value) { putBig(static_cast<std::uint16_t>(value), 2); }
    void writeInt(std::int32_t value) { putBig(static_cast<std::uint32_t>(value), 4); }
    void writeLong(std::int64_t value) { putBig(static_cast<std::uint64_t>(value), 8); }
    void writeFloat(float value);
    void writeDouble(double value);
    void writeBytes(std::span<const std::uint8_t> bytes);
    // A class's own write data: raw values in one block data record, and its end marker.
    void writeBlockData(std::span<const std::uint8_t> bytes);
    void writeEndBlockData() { put(0x78); }
    // Room for `count` raw bytes at the end of the stream, to be filled at once.
    std::uint8_t* extend(std::size_t count) {
        if (count > static_cast<std::size_t>(limit_ - cursor_)) grow(count);
        std::uint8_t* out = cursor_;
        cursor_ += count;
        return out;
    }

  private:
    void grow(std::size_t count);
    void put(std::uint8_t byte) { *extend(1) = byte; }
    void putBig(std::uint64_t value, int count) {
        std::uint8_t* out = extend(static_cast<std::size_t>(count));
        for (int i = count - 1; i >= 0; --i, value >>= 8) out[i] = static_cast<std::uint8_t>(value);
    }
    void writeStringItem(std::string_view utf8);
    void writeClassDesc(const ClassBinding* cls);
    // Field types and enum names are written once per stream and referred to afterwards.
    void writeSharedString(std::string_view utf8);
    std::int32_t newHandle(const lang::Ref& identity);
    // The handle of a value written before, or -1.
    std::int32_t handleOf(const lang::Object* identity) const;

    // The binding of a value's class, nullptr for strings; remembered per C++ class.
    const ClassBinding* bindingOf(const lang::Object& value, bool& isString);

    const ClassCatalog& catalog_;
    // The stream goes into bytes_ (its size is its capacity) and, once that is full, into
    // chunks of growing size, so a large stream is never copied while it is written, only
    // once at the end. cursor_ and limit_ delimit the free room of the block being filled.
    struct Chunk {
        std::unique_ptr<std::uint8_t[]> data;
        std::size_t used = 0;
    };
    void closeBlock();
    std::vector<std::uint8_t> bytes_;
    std::size_t size_ = 0;  // the bytes written into bytes_, once it is full
    std::vector<Chunk> chunks_;
    std::size_t written_ = 0;  // the bytes of the full blocks
    std::uint8_t* cursor_ = nullptr;
    std::uint8_t* limit_ = nullptr;
    struct TypeSlot {
        const std::type_info* type = nullptr;
        const ClassBinding* binding = nullptr;
        bool isString = false;
    };
    std::array<TypeSlot, 64> types_{};
    std::int32_t nextHandle_;
    // Trivial, so that a new table is zeroed at once (key nullptr: a free slot).
    struct Slot {
        const lang::Object* key;
        std::int32_t handle;
    };
    static constexpr int INITIAL_SHIFT = 64 - 9;  // 512 slots
    std::vector<Slot> identities_;                 // open addressing, power-of-two size
    int identityShift_ = INITIAL_SHIFT;            // 64 - log2 of the size
    // Every value with a handle stays alive until the stream is done, so that no later object
    // (a temporary made while writing) can take its address and pass for it.
    std::vector<lang::Ref> keptAlive_;
    std::vector<std::int32_t> descHandles_;  // by ClassBinding::index(), 0 = not yet written
    std::vector<std::pair<std::string_view, std::int32_t>> sharedStrings_;
};

}  // namespace platform::objectstream
