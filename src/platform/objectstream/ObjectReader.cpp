#include "platform/objectstream/ObjectReader.h"

#include <cstring>
#include <typeinfo>

#include "platform/lang/Boxed.h"
#include "platform/lang/Collections.h"
#include "platform/objectstream/ModifiedUtf8.h"
#include "platform/objectstream/StandardClasses.h"
#include "platform/objectstream/StreamConstants.h"
#include "platform/objectstream/StreamExceptions.h"

namespace platform::objectstream {

namespace {

// A class name or field name from the stream, made safe and short for an error text.
std::string shown(std::string_view text) {
    constexpr std::size_t MAX = 120;
    std::string out;
    for (char c : text.substr(0, MAX))
        out.push_back(static_cast<unsigned char>(c) < 0x20 ? '?' : c);
    if (text.size() > MAX) out += "...";
    return out;
}

std::string hex(std::uint64_t value) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string out;
    do {
        out.insert(out.begin(), DIGITS[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    return "0x" + out;
}

bool isPrimitiveCode(char c) {
    switch (c) {
        case 'B':
        case 'C':
        case 'D':
        case 'F':
        case 'I':
        case 'J':
        case 'S':
        case 'Z':
            return true;
        default:
            return false;
    }
}

std::size_t primitiveSize(char c) {
    switch (c) {
        case 'B':
        case 'Z':
            return 1;
        case 'C':
        case 'S':
            return 2;
        case 'I':
        case 'F':
            return 4;
        default:
            return 8;  // J, D
    }
}

bool isString(const lang::Object& value) {
    return typeid(value) == typeid(lang::String);
}

class SelfReference final : public lang::Object {
  public:
    std::string_view javaClassName() const noexcept override { return "<self reference>"; }
};

}  // namespace

struct ObjectReader::DescField {
    char typeCode;
    int slot;                 // -1: the local class lacks the field; its value is read and dropped
    bool mapEntries = false;  // the binding takes a new HashMap here as its entries
};

struct ObjectReader::Desc {
    const ClassBinding* binding = nullptr;
    const Desc* super = nullptr;
    // The descriptor's fields: fieldCount of the reader's fields_ from firstField on.
    std::uint32_t firstField = 0;
    std::uint32_t fieldCount = 0;
    bool complete = false;
};

struct ObjectReader::Entry {
    // RawArray: an array of raw values kept as its bytes until it is needed as an object;
    // RawString, RawLongString: a field's type name, likewise; RawMap: a HashMap kept as its
    // entries, likewise.
    enum class State : std::uint8_t {
        ClassDesc,
        InProgress,
        Done,
        RawArray,
        RawString,
        RawLongString,
        RawMap
    };
    State state;
    // RawArray: where the elements start (their count stands before); RawString and
    // RawLongString: where the length stands; RawMap: the index of its entries.
    std::uint32_t rawAt = 0;
    const Desc* desc = nullptr;  // the class descriptor, or the class of an array or an object
                                 // in progress
    lang::Ref value;
};

class ObjectReader::DepthGuard {
  public:
    explicit DepthGuard(ObjectReader& reader) : reader_(reader) {
        if (++reader_.depth_ > reader_.limits_.maxDepth)
            throw StreamCorruptedException("items nested deeper than " +
                                           std::to_string(reader_.limits_.maxDepth) + " levels");
    }
    ~DepthGuard() { --reader_.depth_; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

  private:
    ObjectReader& reader_;
};

ObjectReader::ObjectReader(std::span<const std::uint8_t> stream, const ClassCatalog& catalog)
    : ObjectReader(stream, catalog, Limits{}) {}

ObjectReader::ObjectReader(std::span<const std::uint8_t> stream, const ClassCatalog& catalog,
                           Limits limits)
    : in_(stream), catalog_(catalog), limits_(limits) {}

ObjectReader::~ObjectReader() = default;

const lang::Ref& ObjectReader::selfReference() noexcept {
    static const lang::Ref self = std::make_shared<const SelfReference>();
    return self;
}

// ---- Raw input

void ObjectReader::need(std::size_t count) const {
    if (count > in_.size() - pos_)
        throw EOFException("stream truncated: " + std::to_string(count) + " bytes needed at byte " +
                           std::to_string(pos_) + ", " + std::to_string(in_.size() - pos_) +
                           " left");
}

std::uint8_t ObjectReader::u8() {
    need(1);
    return in_[pos_++];
}

std::uint16_t ObjectReader::u16() {
    need(2);
    const std::uint16_t v = static_cast<std::uint16_t>(in_[pos_] << 8 | in_[pos_ + 1]);
    pos_ += 2;
    return v;
}

std::uint32_t ObjectReader::u32() {
    need(4);
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | in_[pos_ + i];
    pos_ += 4;
    return v;
}

std::uint64_t ObjectReader::u64() {
    need(8);
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = v << 8 | in_[pos_ + i];
    pos_ += 8;
    return v;
}

std::int8_t ObjectReader::readByte() {
    return static_cast<std::int8_t>(u8());
}
std::int32_t ObjectReader::readInt() {
    return static_cast<std::int32_t>(u32());
}
std::int64_t ObjectReader::readLong() {
    return static_cast<std::int64_t>(u64());
}

std::span<const std::uint8_t> ObjectReader::readBytes(std::size_t count) {
    need(count);
    auto bytes = in_.subspan(pos_, count);
    pos_ += count;
    return bytes;
}

void ObjectReader::requireElements(std::int64_t count, std::size_t elementSize) const {
    const std::size_t left = in_.size() - pos_;
    if (count < 0 || static_cast<std::uint64_t>(count) > left / (elementSize ? elementSize : 1))
        throw EOFException(std::to_string(count) + " elements announced at byte " +
                           std::to_string(pos_) + ", but only " + std::to_string(left) +
                           " bytes left");
}

std::string_view ObjectReader::readUtf(std::string& storage) {
    const std::uint16_t length = u16();
    const auto bytes = readBytes(length);
    for (const std::uint8_t b : bytes) {
        if (b == 0 || b >= 0x80) {
            storage = decodeModifiedUtf8(bytes);
            return storage;
        }
    }
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

const lang::Ref& ObjectReader::arrayAt(std::size_t handle) {
    Entry& entry = handles_[handle];
    if (entry.state == Entry::State::RawArray) {
        entry.value = entry.desc->binding->arrayOf(rawArrayBytes(handle));
        entry.state = Entry::State::Done;
    }
    return entry.value;
}

const lang::Ref& ObjectReader::mapAt(std::size_t handle) {
    Entry& entry = handles_[handle];
    if (entry.state == Entry::State::RawMap) {
        // As the map's own read method makes it from the same entries.
        const std::vector<MapEntryItem>& items = mapEntries_[entry.rawAt];
        lang::Map::Builder builder;
        builder.reserve(items.size());
        for (const MapEntryItem& item : items)
            builder.put(item.key, item.value ? item.value : arrayAt(item.rawHandle));
        entry.value = builder.build();
        entry.state = Entry::State::Done;
    }
    return entry.value;
}

std::span<const std::uint8_t> ObjectReader::rawArrayBytes(std::size_t handle) const {
    const Entry& entry = handles_[handle];
    const std::uint8_t* count = in_.data() + entry.rawAt - 4;
    const std::uint32_t length = std::uint32_t{count[0]} << 24 | std::uint32_t{count[1]} << 16 |
                                 std::uint32_t{count[2]} << 8 | count[3];
    return in_.subspan(entry.rawAt, length * entry.desc->binding->rawElementSize());
}

const lang::Ref& FieldValues::getObject(std::size_t slot) const {
    const Slot& s = slots_[slot];
    if (s.rawClass && !s.object) {
        const auto handle = static_cast<std::size_t>(s.bits);
        s.object = s.rawClass->kind() == ClassKind::Array ? reader_->arrayAt(handle)
                                                          : reader_->mapAt(handle);
    }
    return s.object;
}

std::optional<std::span<const MapEntryItem>> FieldValues::mapEntries(
    std::size_t slot, const ClassBinding& mapClass) const {
    const Slot& s = slots_[slot];
    if (s.rawClass != &mapClass || s.object) return std::nullopt;
    const ObjectReader::Entry& entry = reader_->handles_[static_cast<std::size_t>(s.bits)];
    if (entry.state != ObjectReader::Entry::State::RawMap) return std::nullopt;
    return std::span<const MapEntryItem>(reader_->mapEntries_[entry.rawAt]);
}

std::optional<std::span<const std::uint8_t>> FieldValues::rawValue(
    const MapEntryItem& item, const ClassBinding& arrayClass) const {
    if (item.value || !reader_ || reader_->handles_[item.rawHandle].desc->binding != &arrayClass)
        return std::nullopt;
    return reader_->rawArrayBytes(item.rawHandle);
}

std::optional<std::span<const std::uint8_t>> FieldValues::rawArray(
    std::size_t slot, const ClassBinding& arrayClass) const {
    const Slot& s = slots_[slot];
    if (s.rawClass != &arrayClass) return std::nullopt;
    return reader_->rawArrayBytes(static_cast<std::size_t>(s.bits));
}

std::int32_t ObjectReader::assignHandle(Entry entry) {
    if (handles_.size() >= limits_.maxHandles)
        throw StreamCorruptedException("more than " + std::to_string(limits_.maxHandles) +
                                       " items in one stream");
    handles_.push_back(std::move(entry));
    return static_cast<std::int32_t>(handles_.size() - 1);
}

// ---- Block data

void ObjectReader::readBlockBytes(std::uint8_t* out, std::size_t count) {
    while (count > 0) {
        if (blockRemaining_ == 0) {
            const std::uint8_t tc = u8();
            if (tc == TC_BLOCKDATA) {
                blockRemaining_ = u8();
            } else if (tc == TC_BLOCKDATALONG) {
                const std::int32_t length = readInt();
                requireElements(length, 1);
                blockRemaining_ = static_cast<std::size_t>(length);
            } else {
                throw StreamCorruptedException("block data expected at byte " +
                                               std::to_string(pos_ - 1) + ", found " +
                                               std::string(typeCodeName(tc)));
            }
            continue;
        }
        const std::size_t take = count < blockRemaining_ ? count : blockRemaining_;
        auto bytes = readBytes(take);
        std::memcpy(out, bytes.data(), take);
        out += take;
        count -= take;
        blockRemaining_ -= take;
    }
}

std::int32_t ObjectReader::readBlockInt() {
    if (!inCustomData_)
        throw StreamCorruptedException("block data read outside a class's own data");
    std::uint8_t b[4];
    readBlockBytes(b, 4);
    return static_cast<std::int32_t>(std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 |
                                     std::uint32_t{b[2]} << 8 | b[3]);
}

float ObjectReader::readBlockFloat() {
    return std::bit_cast<float>(static_cast<std::uint32_t>(readBlockInt()));
}

void ObjectReader::skipCustomData() {
    readBytes(blockRemaining_);
    blockRemaining_ = 0;
    for (;;) {
        need(1);
        const std::uint8_t tc = in_[pos_];
        if (tc == TC_ENDBLOCKDATA) {
            ++pos_;
            return;
        }
        if (tc == TC_BLOCKDATA) {
            ++pos_;
            readBytes(u8());
        } else if (tc == TC_BLOCKDATALONG) {
            ++pos_;
            const std::int32_t length = readInt();
            requireElements(length, 1);
            readBytes(static_cast<std::size_t>(length));
        } else {
            readObject();  // checked like any other item, then dropped
        }
    }
}

// ---- Items

lang::Ref ObjectReader::readStream() {
    if (in_.size() > limits_.maxStreamBytes)
        throw StreamCorruptedException("stream of " + std::to_string(in_.size()) +
                                       " bytes exceeds the limit of " +
                                       std::to_string(limits_.maxStreamBytes) + " bytes");
    if (in_.size() < 4 || (in_[0] << 8 | in_[1]) != STREAM_MAGIC ||
        (in_[2] << 8 | in_[3]) != STREAM_VERSION) {
        std::uint32_t header = 0;
        for (std::size_t i = 0; i < 4 && i < in_.size(); ++i) header = header << 8 | in_[i];
        throw StreamCorruptedException("invalid stream header: " + hex(header));
    }
    pos_ = 4;
    // About one handle per 25 bytes in the streams we see (queries and walks alike); growing
    // past that is rare.
    handles_.reserve(in_.size() / 24 + 16);
    try {
        return readObject();
    } catch (const ObjectStreamException&) {
        throw;
    } catch (const UTFDataFormatException&) {
        throw;
    } catch (const std::exception& e) {
        throw InvalidObjectException(
            "invalid value before byte " + std::to_string(pos_) + ": " + lang::describe(e),
            std::current_exception());
    }
}

lang::Ref ObjectReader::readObject() {
    DepthGuard guard(*this);
    if (blockRemaining_ != 0)
        throw StreamCorruptedException("object expected at byte " + std::to_string(pos_) +
                                       " inside unread block data");
    const std::size_t at = pos_;
    const std::uint8_t tc = u8();
    switch (tc) {
        case TC_NULL:
            return nullptr;
        case TC_REFERENCE:
            return readReference();
        case TC_OBJECT:
            return readOrdinaryObject();
        case TC_STRING:
            return readStringItem(false);
        case TC_LONGSTRING:
            return readStringItem(true);
        case TC_ARRAY:
            return readArrayItem();
        case TC_ENUM:
            return readEnumItem();
        case TC_CLASSDESC:
        case TC_PROXYCLASSDESC:
        case TC_BLOCKDATA:
        case TC_BLOCKDATALONG:
        case TC_ENDBLOCKDATA:
            throw StreamCorruptedException(std::string(typeCodeName(tc)) + " at byte " +
                                           std::to_string(at) + " where an object belongs");
        case TC_CLASS:
        case TC_RESET:
        case TC_EXCEPTION:
            throw StreamCorruptedException(std::string(typeCodeName(tc)) + " at byte " +
                                           std::to_string(at) + " is not supported");
        default:
            throw StreamCorruptedException("invalid type code " + hex(tc) + " at byte " +
                                           std::to_string(at));
    }
}

bool ObjectReader::readObjectOrRawArray(lang::Ref& object, std::uint32_t& rawHandle) {
    if (pos_ < in_.size() && in_[pos_] == TC_ARRAY && blockRemaining_ == 0 &&
        handles_.size() < UINT32_MAX) {
        // readObject's checks, then the array's own.
        DepthGuard guard(*this);
        ++pos_;
        std::size_t handle = 0;
        object = readArrayItem(&handle);
        if (object) return false;
        rawHandle = static_cast<std::uint32_t>(handle);
        return true;
    }
    object = readObject();
    return false;
}

lang::Ref ObjectReader::readReference() {
    const std::size_t at = pos_ - 1;
    const std::int64_t index = std::int64_t{readInt()} - BASE_HANDLE;
    if (index < 0 || index >= static_cast<std::int64_t>(handles_.size()))
        throw StreamCorruptedException("reference at byte " + std::to_string(at) +
                                       " to the unassigned handle " +
                                       hex(static_cast<std::uint64_t>(index + BASE_HANDLE)));
    const Entry& entry = handles_[static_cast<std::size_t>(index)];
    switch (entry.state) {
        case Entry::State::Done:
            return entry.value;
        case Entry::State::RawArray:
            return arrayAt(static_cast<std::size_t>(index));
        case Entry::State::RawMap:
            return mapAt(static_cast<std::size_t>(index));
        case Entry::State::RawString:
        case Entry::State::RawLongString:
            return stringAt(static_cast<std::size_t>(index));
        case Entry::State::InProgress:
            if (!inProgress_.empty() && inProgress_.back() == index &&
                entry.desc->binding->acceptsSelfReference())
                return selfReference();
            throw InvalidObjectException("reference at byte " + std::to_string(at) +
                                         " to an enclosing " + shown(entry.desc->binding->name()) +
                                         " forms a cycle");
        case Entry::State::ClassDesc:
        default:
            throw StreamCorruptedException("reference at byte " + std::to_string(at) +
                                           " to a class descriptor where an object belongs");
    }
}

lang::Ref ObjectReader::readStringItem(bool isLong) {
    std::size_t length;
    if (isLong) {
        const std::int64_t announced = readLong();
        requireElements(announced, 1);
        length = static_cast<std::size_t>(announced);
    } else {
        length = u16();
    }
    auto text = lang::String::of(decodeModifiedUtf8(readBytes(length)));
    assignHandle(Entry{Entry::State::Done, 0, nullptr, text});
    return text;
}

const lang::Ref& ObjectReader::stringAt(std::size_t handle) {
    Entry& entry = handles_[handle];
    if (entry.state == Entry::State::RawString || entry.state == Entry::State::RawLongString) {
        const bool isLong = entry.state == Entry::State::RawLongString;
        const std::size_t lengthSize = isLong ? 8 : 2;
        std::size_t length = 0;
        for (std::size_t i = 0; i < lengthSize; ++i) length = length << 8 | in_[entry.rawAt + i];
        entry.value =
            lang::String::of(decodeModifiedUtf8(in_.subspan(entry.rawAt + lengthSize, length)));
        entry.state = Entry::State::Done;
    }
    return entry.value;
}

void ObjectReader::skipTypeString() {
    need(1);
    const std::uint8_t tc = in_[pos_];
    if ((tc == TC_STRING || tc == TC_LONGSTRING) && pos_ < UINT32_MAX) {  // rawAt has 32 bits
        ++pos_;
        const std::size_t lengthAt = pos_;
        std::size_t length;
        if (tc == TC_LONGSTRING) {
            const std::int64_t announced = readLong();
            requireElements(announced, 1);
            length = static_cast<std::size_t>(announced);
        } else {
            length = u16();
        }
        const auto bytes = readBytes(length);
        for (const std::uint8_t b : bytes) {
            if (b == 0 || b >= 0x80) {
                decodeModifiedUtf8(bytes);  // only to refuse malformed text
                break;
            }
        }
        assignHandle(
            Entry{tc == TC_LONGSTRING ? Entry::State::RawLongString : Entry::State::RawString,
                  static_cast<std::uint32_t>(lengthAt), nullptr, nullptr});
        return;
    }
    if (tc == TC_REFERENCE && in_.size() - pos_ >= 5) {
        // Another field's type name: nothing to make either.
        const std::int64_t index =
            std::int64_t{static_cast<std::int32_t>(
                std::uint32_t{in_[pos_ + 1]} << 24 | std::uint32_t{in_[pos_ + 2]} << 16 |
                std::uint32_t{in_[pos_ + 3]} << 8 | in_[pos_ + 4])} -
            BASE_HANDLE;
        if (index >= 0 && index < static_cast<std::int64_t>(handles_.size())) {
            const Entry::State state = handles_[static_cast<std::size_t>(index)].state;
            if (state == Entry::State::RawString || state == Entry::State::RawLongString) {
                pos_ += 5;
                return;
            }
        }
    }
    readNameString();
}

std::shared_ptr<const lang::String> ObjectReader::readNameString() {
    const std::size_t at = pos_;
    const std::uint8_t tc = u8();
    lang::Ref item;
    if (tc == TC_STRING || tc == TC_LONGSTRING) {
        item = readStringItem(tc == TC_LONGSTRING);
    } else if (tc == TC_REFERENCE) {
        item = readReference();
    } else {
        throw StreamCorruptedException("string expected at byte " + std::to_string(at) +
                                       ", found " + std::string(typeCodeName(tc)));
    }
    if (!item || !isString(*item))
        throw StreamCorruptedException("reference at byte " + std::to_string(at) +
                                       " to a non-string where a string belongs");
    return std::static_pointer_cast<const lang::String>(std::move(item));
}

const ObjectReader::Desc* ObjectReader::readClassDesc() {
    DepthGuard guard(*this);
    const std::size_t at = pos_;
    const std::uint8_t tc = u8();
    switch (tc) {
        case TC_NULL:
            return nullptr;
        case TC_CLASSDESC:
            return readNewClassDesc();
        case TC_REFERENCE:
            return readDescReference();
        case TC_PROXYCLASSDESC:
            throw StreamCorruptedException("proxy class descriptor at byte " + std::to_string(at) +
                                           " is not supported");
        default:
            throw StreamCorruptedException("class descriptor expected at byte " +
                                           std::to_string(at) + ", found " +
                                           std::string(typeCodeName(tc)));
    }
}

const ObjectReader::Desc* ObjectReader::readDescReference() {
    const std::size_t at = pos_ - 1;
    const std::int64_t index = std::int64_t{readInt()} - BASE_HANDLE;
    if (index < 0 || index >= static_cast<std::int64_t>(handles_.size()))
        throw StreamCorruptedException("reference at byte " + std::to_string(at) +
                                       " to the unassigned handle " +
                                       hex(static_cast<std::uint64_t>(index + BASE_HANDLE)));
    const Entry& entry = handles_[static_cast<std::size_t>(index)];
    if (entry.state != Entry::State::ClassDesc)
        throw StreamCorruptedException("reference at byte " + std::to_string(at) +
                                       " to an object where a class descriptor belongs");
    if (!entry.desc->complete)
        throw InvalidClassException("class descriptor at byte " + std::to_string(at) +
                                    " refers to itself as its super class");
    return entry.desc;
}

const ObjectReader::Desc* ObjectReader::readNewClassDesc() {
    std::string nameStorage;
    const std::string_view name = readUtf(nameStorage);
    const std::int64_t serialVersion = readLong();
    const ClassBinding* binding = catalog_.forName(name);
    if (!binding) throw InvalidClassException(shown(name) + "; class not accepted");
    if (binding->serialVersion() != serialVersion)
        throw InvalidClassException(
            shown(name) +
            "; local class incompatible: stream classdesc "
            "serialVersionUID = " +
            std::to_string(serialVersion) +
            ", local class serialVersionUID = " + std::to_string(binding->serialVersion()));
    descs_.push_back(std::make_unique<Desc>());
    Desc& desc = *descs_.back();
    desc.binding = binding;
    assignHandle(Entry{Entry::State::ClassDesc, 0, &desc, nullptr});

    const std::uint8_t flags = u8();
    if (flags != binding->flags())
        throw InvalidClassException(shown(name) + "; class flags " + hex(flags) +
                                    " differ from the local " + hex(binding->flags()));
    const std::uint16_t count = u16();
    if (count != 0 && binding->kind() != ClassKind::Object)
        throw InvalidClassException(shown(name) + "; enum or array descriptor with fields");
    requireElements(count, 3);
    desc.firstField = static_cast<std::uint32_t>(fields_.size());
    desc.fieldCount = count;
    const auto& local = binding->fields();
    std::uint64_t matched = 0;  // bit per local field (at most FieldValues::CAPACITY)
    std::string fieldStorage;
    for (std::uint16_t i = 0; i < count; ++i) {
        const char code = static_cast<char>(u8());
        const std::string_view fieldName = readUtf(fieldStorage);
        if (code == 'L' || code == '[')
            skipTypeString();  // the field's type; values are checked by the binding
        else if (!isPrimitiveCode(code))
            throw InvalidClassException(shown(name) + "; invalid type code " +
                                        hex(static_cast<std::uint8_t>(code)) + " of field " +
                                        shown(fieldName));
        int slot = -1;
        bool mapEntries = false;
        for (std::size_t j = 0; j < local.size(); ++j) {
            if (local[j].name != fieldName) continue;
            if (local[j].typeCode != code)
                throw InvalidClassException(shown(name) + "; incompatible types for field " +
                                            shown(fieldName));
            if (matched & (std::uint64_t{1} << j))
                throw InvalidClassException(shown(name) + "; duplicate field " + shown(fieldName));
            matched |= std::uint64_t{1} << j;
            slot = static_cast<int>(binding->firstSlot() + j);
            mapEntries = code == 'L' && binding->takesMapEntries(static_cast<std::size_t>(slot));
            break;
        }
        fields_.push_back(DescField{code, slot, mapEntries});
    }
    const std::size_t annotationAt = pos_;
    if (u8() != TC_ENDBLOCKDATA)
        throw StreamCorruptedException("class annotation at byte " + std::to_string(annotationAt) +
                                       " is not supported");
    desc.super = readClassDesc();
    const ClassBinding* streamSuper = desc.super ? desc.super->binding : nullptr;
    if (streamSuper != binding->super())
        throw InvalidClassException(
            shown(name) + "; super class " + (streamSuper ? streamSuper->name() : "none") +
            " differs from the local " + (binding->super() ? binding->super()->name() : "none"));
    desc.complete = true;
    return &desc;
}

void ObjectReader::readClassData(const Desc& level, FieldValues& values) {
    if (level.super) readClassData(*level.super, values);  // topmost super class first
    readFields(level, values);
    if (level.binding->flags() & SC_WRITE_METHOD) {
        const bool outer = inCustomData_;
        inCustomData_ = true;
        level.binding->readCustomData(*this, values);
        skipCustomData();
        inCustomData_ = outer;
    }
}

void ObjectReader::readFields(const Desc& level, FieldValues& values) {
    for (std::uint32_t i = 0; i < level.fieldCount; ++i) {
        const DescField field = fields_[level.firstField + i];
        if (field.typeCode == 'L' || field.typeCode == '[') {
            const auto slot = static_cast<std::size_t>(field.slot);
            if (field.slot >= 0 && pos_ < in_.size() && in_[pos_] == TC_ARRAY &&
                blockRemaining_ == 0) {
                // An array in a field: its bytes may stay where they are (readObject's checks).
                DepthGuard guard(*this);
                ++pos_;
                std::size_t handle = 0;
                lang::Ref value = readArrayItem(&handle);
                if (value)
                    values.setObject(slot, std::move(value));
                else
                    values.setRawArray(slot, *this, *handles_[handle].desc->binding, handle);
                continue;
            }
            if (field.mapEntries && pos_ < in_.size() && in_[pos_] == TC_OBJECT &&
                blockRemaining_ == 0) {
                // Perhaps a map the binding takes as its entries (readObject's checks).
                DepthGuard guard(*this);
                ++pos_;
                lang::Ref value = readOrdinaryObject(&values, slot);
                if (value) values.setObject(slot, std::move(value));
                continue;
            }
            lang::Ref value = readObject();
            if (field.slot >= 0)
                values.setObject(static_cast<std::size_t>(field.slot), std::move(value));
            continue;
        }
        const std::size_t size = primitiveSize(field.typeCode);
        need(size);
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < size; ++i) bits = bits << 8 | in_[pos_ + i];
        pos_ += size;
        if (field.slot < 0) continue;
        std::int64_t value;
        switch (field.typeCode) {  // sign-extend the narrow integers
            case 'B':
                value = static_cast<std::int8_t>(bits);
                break;
            case 'S':
                value = static_cast<std::int16_t>(bits);
                break;
            case 'I':
                value = static_cast<std::int32_t>(bits);
                break;
            default:
                value = static_cast<std::int64_t>(bits);
                break;
        }
        values.setBits(static_cast<std::size_t>(field.slot), value);
    }
}

lang::Ref ObjectReader::readOrdinaryObject(FieldValues* target, std::size_t slot) {
    const std::size_t at = pos_ - 1;
    const Desc* desc = readClassDesc();
    if (!desc || desc->binding->kind() != ClassKind::Object)
        throw InvalidClassException("object at byte " + std::to_string(at) +
                                    (desc ? " of the non-object class " + desc->binding->name()
                                          : std::string(" without a class descriptor")));
    const std::int32_t handle = assignHandle(Entry{Entry::State::InProgress, 0, desc, nullptr});
    inProgress_.push_back(handle);
    FieldValues values;
    std::vector<MapEntryItem> entries;
    const bool asEntries = target && desc->binding == &StandardClasses::hashMap() &&
                           mapEntries_.size() < UINT32_MAX;  // rawAt has 32 bits
    if (asEntries) values.entriesOut = &entries;
    readClassData(*desc, values);
    inProgress_.pop_back();
    if (asEntries) {
        Entry& entry = handles_[static_cast<std::size_t>(handle)];
        entry.state = Entry::State::RawMap;
        entry.rawAt = static_cast<std::uint32_t>(mapEntries_.size());
        mapEntries_.push_back(std::move(entries));
        target->setRawArray(slot, *this, *desc->binding, static_cast<std::size_t>(handle));
        return nullptr;
    }
    lang::Ref value = desc->binding->construct(values);
    if (!value) throw InvalidObjectException(desc->binding->name() + " read as nothing");
    Entry& entry = handles_[static_cast<std::size_t>(handle)];
    entry.state = Entry::State::Done;
    entry.value = value;
    return value;
}

lang::Ref ObjectReader::readArrayItem(std::size_t* rawHandle) {
    const std::size_t at = pos_ - 1;
    const Desc* desc = readClassDesc();
    if (!desc || desc->binding->kind() != ClassKind::Array)
        throw InvalidClassException("array at byte " + std::to_string(at) +
                                    (desc ? " of the non-array class " + desc->binding->name()
                                          : std::string(" without a class descriptor")));
    const std::int32_t handle = assignHandle(Entry{Entry::State::InProgress, 0, desc, nullptr});
    const std::int32_t length = readInt();
    if (length < 0)
        throw StreamCorruptedException("negative array length " + std::to_string(length) +
                                       " at byte " + std::to_string(pos_ - 4));
    Entry* entry = &handles_[static_cast<std::size_t>(handle)];
    const std::size_t elementSize = desc->binding->rawElementSize();
    if (rawHandle && elementSize != 0 && pos_ <= UINT32_MAX) {  // rawAt has 32 bits
        // The same checks as the binding's readArray, without making the array.
        if (elementSize != 1) requireElements(length, elementSize);
        entry->rawAt = static_cast<std::uint32_t>(pos_);
        readBytes(static_cast<std::size_t>(length) * elementSize);
        entry->state = Entry::State::RawArray;
        *rawHandle = static_cast<std::size_t>(handle);
        return nullptr;
    }
    inProgress_.push_back(handle);
    lang::Ref value = desc->binding->readArray(*this, length);
    inProgress_.pop_back();
    entry = &handles_[static_cast<std::size_t>(handle)];  // the table may have grown
    entry->state = Entry::State::Done;
    entry->value = value;
    return value;
}

lang::Ref ObjectReader::readEnumItem() {
    const std::size_t at = pos_ - 1;
    const Desc* desc = readClassDesc();
    if (!desc || desc->binding->kind() != ClassKind::Enum || !desc->super)
        throw InvalidClassException("enum constant at byte " + std::to_string(at) +
                                    (desc ? " of the non-enum class " + desc->binding->name()
                                          : std::string(" without a class descriptor")));
    const std::int32_t handle = assignHandle(Entry{Entry::State::InProgress, 0, desc, nullptr});
    const auto nameItem = readNameString();
    const std::string& name = nameItem->value();
    lang::Ref constant = desc->binding->constantNamed(name);
    if (!constant)
        throw InvalidObjectException("enum constant " + shown(name) + " of " +
                                     desc->binding->name() + " does not exist");
    Entry& entry = handles_[static_cast<std::size_t>(handle)];
    entry.state = Entry::State::Done;
    entry.value = constant;
    return constant;
}

}  // namespace platform::objectstream
