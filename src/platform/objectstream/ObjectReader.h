// Reads one object stream against a class catalogue: checks every item against the grammar,
// the catalogue and the limits, and builds the values bottom-up, so a failure anywhere fails the
// whole stream and no partial object escapes. Not thread-safe; one reader per stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lang/Boxed.h"
#include "platform/lang/Object.h"
#include "platform/objectstream/ClassBinding.h"

namespace platform::objectstream {

class ObjectReader {
  public:
    struct Limits {
        std::size_t maxStreamBytes = 16 * 1024 * 1024;
        // Nested items (objects, arrays, class descriptors) below the top-level item.
        int maxDepth = 64;
        // Items with handles: each makes a value, so this bounds what a stream can make the
        // reader allocate (a walk of 10,000 values needs about 30,000).
        std::size_t maxHandles = 1 << 20;
    };

    ObjectReader(std::span<const std::uint8_t> stream, const ClassCatalog& catalog);
    ObjectReader(std::span<const std::uint8_t> stream, const ClassCatalog& catalog, Limits limits);
    ~ObjectReader();
    ObjectReader(const ObjectReader&) = delete;
    ObjectReader& operator=(const ObjectReader&) = delete;

    // The stream header and one object (nullptr for TC_NULL); bytes after it are ignored.
    // Every failure is an ObjectStreamException (a binding's failure becomes its cause).
    lang::Ref readStream();

    // ---- For bindings.
    // One content item standing for an object: null, a back-reference, a string, an object, an
    // array or an enum constant.
    lang::Ref readObject();
    // One content item as readObject reads it, except that a byte or int array stays as its
    // bytes in the stream: then true, `rawHandle` naming it (FieldValues::rawValue).
    bool readObjectOrRawArray(lang::Ref& object, std::uint32_t& rawHandle);
    // Raw big-endian values (array elements).
    std::int8_t readByte();
    std::int32_t readInt();
    std::int64_t readLong();
    std::span<const std::uint8_t> readBytes(std::size_t count);
    // Fails unless `count` elements of `elementSize` bytes each can still follow.
    void requireElements(std::int64_t count, std::size_t elementSize) const;
    // Values inside a class's own write data (block data records).
    std::int32_t readBlockInt();
    float readBlockFloat();
    // The object a field refers to when it refers to the object being read (only for classes
    // that accept self-references).
    static const lang::Ref& selfReference() noexcept;
    std::size_t position() const noexcept { return pos_; }
    // The bytes not yet read.
    std::size_t remaining() const noexcept { return in_.size() - pos_; }

  private:
    friend class FieldValues;
    struct Desc;
    struct DescField;
    struct Entry;
    class DepthGuard;

    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u32();
    std::uint64_t u64();
    void need(std::size_t count) const;
    // Modified UTF-8 with a u16 length: a view of the stream's bytes when they are plain ASCII,
    // else of the text decoded into `storage`.
    std::string_view readUtf(std::string& storage);

    const Desc* readClassDesc();
    const Desc* readNewClassDesc();
    const Desc* readDescReference();
    // With `target`, a new HashMap goes into that slot as its entries (nullptr returned).
    lang::Ref readOrdinaryObject(FieldValues* target = nullptr, std::size_t slot = 0);
    // With `rawHandle`, a byte or int array stays as its bytes in the stream: nullptr returned,
    // its handle in *rawHandle.
    lang::Ref readArrayItem(std::size_t* rawHandle = nullptr);
    lang::Ref readEnumItem();
    lang::Ref readStringItem(bool isLong);
    lang::Ref readReference();
    // A string item in a place only a string may stand (field types, enum names).
    std::shared_ptr<const lang::String> readNameString();
    // A field's type name: checked as readNameString does, but made into a string only when
    // something refers to it as an object.
    void skipTypeString();
    const lang::Ref& stringAt(std::size_t handle);
    // The class data of an object of the class `level`: its super classes' first.
    void readClassData(const Desc& level, FieldValues& values);
    void readFields(const Desc& level, FieldValues& values);
    // For FieldValues: an array kept as its bytes, made into an object on first use.
    const lang::Ref& arrayAt(std::size_t handle);
    // For FieldValues: a map kept as its entries, made into an object on first use.
    const lang::Ref& mapAt(std::size_t handle);
    std::span<const std::uint8_t> rawArrayBytes(std::size_t handle) const;
    void readBlockBytes(std::uint8_t* out, std::size_t count);
    void skipCustomData();
    std::int32_t assignHandle(Entry entry);

    std::span<const std::uint8_t> in_;
    std::size_t pos_ = 0;
    const ClassCatalog& catalog_;
    Limits limits_;
    int depth_ = 0;
    std::size_t blockRemaining_ = 0;
    bool inCustomData_ = false;
    std::vector<Entry> handles_;
    std::vector<std::unique_ptr<Desc>> descs_;
    std::vector<DescField> fields_;         // of all descriptors, each one's together
    std::vector<std::int32_t> inProgress_;  // handles of the objects being read, innermost last
    std::vector<std::vector<MapEntryItem>> mapEntries_;  // of the maps kept as entries
};

}  // namespace platform::objectstream
