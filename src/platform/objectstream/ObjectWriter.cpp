#include "platform/objectstream/ObjectWriter.h"

#include <bit>
#include <cstring>
#include <typeinfo>

#include "platform/lang/Boxed.h"
#include "platform/objectstream/ModifiedUtf8.h"
#include "platform/objectstream/StreamConstants.h"
#include "platform/objectstream/StreamExceptions.h"

namespace platform::objectstream {

namespace {
// Fibonacci hashing of the address: the top bits of the product spread neighbouring
// allocations over the whole table.
std::size_t slotOf(const lang::Object* key, int shift) {
    const std::uint64_t v =
        static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(key)) * 0x9E3779B97F4A7C15ULL;
    return static_cast<std::size_t>(v >> shift);
}
}  // namespace

ObjectWriter::ObjectWriter(const ClassCatalog& catalog, std::size_t initialCapacity)
    : catalog_(catalog),
      bytes_(initialCapacity < 16 ? 16 : initialCapacity),
      nextHandle_(BASE_HANDLE),
      identities_(std::size_t{1} << (64 - INITIAL_SHIFT)) {
    cursor_ = bytes_.data();
    limit_ = bytes_.data() + bytes_.size();
    keptAlive_.reserve(256);
    putBig(STREAM_MAGIC, 2);
    putBig(STREAM_VERSION, 2);
}

void ObjectWriter::closeBlock() {
    const std::uint8_t* start = chunks_.empty() ? bytes_.data() : chunks_.back().data.get();
    const auto used = static_cast<std::size_t>(cursor_ - start);
    if (chunks_.empty())
        size_ = used;
    else
        chunks_.back().used = used;
    written_ += used;
}

void ObjectWriter::grow(std::size_t count) {
    closeBlock();
    // Each chunk as large as all before it: the stream's size at most doubles the room.
    const std::size_t capacity = count > written_ ? count : written_;
    chunks_.push_back(Chunk{std::make_unique_for_overwrite<std::uint8_t[]>(capacity), 0});
    cursor_ = chunks_.back().data.get();
    limit_ = cursor_ + capacity;
}

std::vector<std::uint8_t> ObjectWriter::finish() {
    closeBlock();
    if (chunks_.empty()) {
        bytes_.resize(size_);
        return std::move(bytes_);
    }
    std::vector<std::uint8_t> out;
    out.reserve(written_);
    out.insert(out.end(), bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(size_));
    for (const Chunk& chunk : chunks_)
        out.insert(out.end(), chunk.data.get(), chunk.data.get() + chunk.used);
    return out;
}

const ClassBinding* ObjectWriter::bindingOf(const lang::Object& value, bool& isString) {
    const std::type_info& type = typeid(value);
    const auto key = reinterpret_cast<std::uintptr_t>(&type) * 0x9E3779B97F4A7C15ULL;
    for (std::size_t probe = 0, i = key >> 58; probe < types_.size();
         ++probe, i = (i + 1) % types_.size()) {
        TypeSlot& slot = types_[i];
        if (slot.type == &type) {
            isString = slot.isString;
            return slot.binding;
        }
        if (slot.type) continue;
        slot.type = &type;
        slot.isString = &type == &typeid(lang::String) || type == typeid(lang::String);
        slot.binding = slot.isString ? nullptr : catalog_.forObject(value);
        isString = slot.isString;
        return slot.binding;
    }
    isString = type == typeid(lang::String);
    return isString ? nullptr : catalog_.forObject(value);
}

void ObjectWriter::writeFloat(float value) {
    putBig(std::bit_cast<std::uint32_t>(value), 4);
}
void ObjectWriter::writeDouble(double value) {
    putBig(std::bit_cast<std::uint64_t>(value), 8);
}

void ObjectWriter::writeBytes(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    std::memcpy(extend(bytes.size()), bytes.data(), bytes.size());
}

void ObjectWriter::writeBlockData(std::span<const std::uint8_t> bytes) {
    if (bytes.size() <= 0xFF) {
        put(TC_BLOCKDATA);
        put(static_cast<std::uint8_t>(bytes.size()));
    } else {
        put(TC_BLOCKDATALONG);
        writeInt(static_cast<std::int32_t>(bytes.size()));
    }
    writeBytes(bytes);
}

std::int32_t ObjectWriter::handleOf(const lang::Object* identity) const {
    const std::size_t mask = identities_.size() - 1;
    for (std::size_t i = slotOf(identity, identityShift_);; i = (i + 1) & mask) {
        const Slot& slot = identities_[i];
        if (slot.key == identity) return slot.handle;
        if (!slot.key) return -1;
    }
}

std::int32_t ObjectWriter::newHandle(const lang::Ref& identity) {
    const std::int32_t handle = nextHandle_++;
    if (!identity) return handle;
    if ((keptAlive_.size() + 1) * 2 > identities_.size()) {  // at most half full: short probes
        std::vector<Slot> old(identities_.size() * 2);
        old.swap(identities_);
        --identityShift_;
        const std::size_t mask = identities_.size() - 1;
        for (const Slot& slot : old) {
            if (!slot.key) continue;
            std::size_t i = slotOf(slot.key, identityShift_);
            while (identities_[i].key) i = (i + 1) & mask;
            identities_[i] = slot;
        }
    }
    const std::size_t mask = identities_.size() - 1;
    std::size_t i = slotOf(identity.get(), identityShift_);
    while (identities_[i].key) i = (i + 1) & mask;
    identities_[i] = Slot{identity.get(), handle};
    keptAlive_.push_back(identity);
    return handle;
}

void ObjectWriter::writeObject(const lang::Ref& value) {
    if (!value) {
        put(TC_NULL);
        return;
    }
    const std::int32_t handle = handleOf(value.get());
    if (handle >= 0) {
        put(TC_REFERENCE);
        writeInt(handle);
        return;
    }
    bool isString = false;
    const ClassBinding* binding = bindingOf(*value, isString);
    if (isString) {
        newHandle(value);
        writeStringItem(static_cast<const lang::String&>(*value).value());
        return;
    }
    if (!binding) throw NotSerializableException(std::string(value->javaClassName()));
    binding->write(*this, value);
}

std::int32_t ObjectWriter::beginObject(const ClassBinding& cls, const lang::Ref& identity) {
    put(TC_OBJECT);
    writeClassDesc(&cls);
    return newHandle(identity);
}

void ObjectWriter::beginArray(const ClassBinding& cls, const lang::Ref& identity,
                              std::int32_t length) {
    put(TC_ARRAY);
    writeClassDesc(&cls);
    newHandle(identity);
    writeInt(length);
}

void ObjectWriter::writeEnum(const ClassBinding& cls, const lang::Ref& constant,
                             std::string_view name) {
    put(TC_ENUM);
    writeClassDesc(&cls);
    newHandle(constant);
    writeSharedString(name);
}

void ObjectWriter::writeNewString(std::string_view utf8) {
    newHandle(nullptr);
    writeStringItem(utf8);
}

namespace {
// Text that modified UTF-8 leaves as it is: ASCII without NUL.
bool isPlainAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) - 1u >= 0x7Fu) return false;
    return true;
}
}  // namespace

void ObjectWriter::writeStringItem(std::string_view utf8) {
    if (utf8.size() <= 0xFFFF && isPlainAscii(utf8)) {
        std::uint8_t* out = extend(3 + utf8.size());
        out[0] = TC_STRING;
        out[1] = static_cast<std::uint8_t>(utf8.size() >> 8);
        out[2] = static_cast<std::uint8_t>(utf8.size());
        if (!utf8.empty()) std::memcpy(out + 3, utf8.data(), utf8.size());
        return;
    }
    const std::size_t length = modifiedUtf8Length(utf8);
    if (length <= 0xFFFF) {
        put(TC_STRING);
        putBig(length, 2);
    } else {
        put(TC_LONGSTRING);
        putBig(length, 8);
    }
    encodeModifiedUtf8(utf8, extend(length));
}

void ObjectWriter::writeSharedString(std::string_view utf8) {
    for (const auto& [text, handle] : sharedStrings_) {
        if (text == utf8) {
            put(TC_REFERENCE);
            writeInt(handle);
            return;
        }
    }
    sharedStrings_.emplace_back(utf8, newHandle(nullptr));
    writeStringItem(utf8);
}

void ObjectWriter::writeClassDesc(const ClassBinding* cls) {
    if (!cls) {
        put(TC_NULL);
        return;
    }
    if (cls->index() < descHandles_.size() && descHandles_[cls->index()] != 0) {
        put(TC_REFERENCE);
        writeInt(descHandles_[cls->index()]);
        return;
    }
    writeBytes(cls->encodedHead());
    if (cls->index() >= descHandles_.size()) descHandles_.resize(cls->index() + 1, 0);
    descHandles_[cls->index()] = newHandle(nullptr);
    put(cls->flags());
    putBig(cls->fields().size(), 2);
    for (std::size_t i = 0; i < cls->fields().size(); ++i) {
        writeBytes(cls->encodedFields()[i]);
        const FieldInfo& field = cls->fields()[i];
        if (!field.isPrimitive()) writeSharedString(field.typeName);
    }
    put(TC_ENDBLOCKDATA);
    writeClassDesc(cls->super());
}

}  // namespace platform::objectstream
