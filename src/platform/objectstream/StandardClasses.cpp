#include "platform/objectstream/StandardClasses.h"

#include <cmath>
#include <typeindex>

#include "platform/lang/Boxed.h"
#include "platform/lang/Collections.h"
#include "platform/objectstream/ObjectBinding.h"
#include "platform/objectstream/ObjectReader.h"
#include "platform/objectstream/StreamConstants.h"
#include "platform/objectstream/StreamExceptions.h"

namespace platform::objectstream {

namespace {

constexpr std::uint8_t SERIALIZABLE = SC_SERIALIZABLE;
constexpr std::uint8_t WITH_WRITE_METHOD = SC_SERIALIZABLE | SC_WRITE_METHOD;
// Room for the announced elements is made up front, but never for more than the bytes left
// could hold at `bytesPerElement` each (two object items of five bytes for a map entry,
// one for a set or list element), so an announced size never allocates beyond a small
// multiple of the stream by itself.
std::size_t reserveFor(const ObjectReader& in, std::int32_t size, std::size_t bytesPerElement) {
    const std::size_t most = in.remaining() / bytesPerElement;
    return static_cast<std::size_t>(size) < most ? static_cast<std::size_t>(size) : most;
}

void putBig(std::uint8_t* out, std::uint32_t v) {
    out[0] = static_cast<std::uint8_t>(v >> 24);
    out[1] = static_cast<std::uint8_t>(v >> 16);
    out[2] = static_cast<std::uint8_t>(v >> 8);
    out[3] = static_cast<std::uint8_t>(v);
}

void checkLoadFactor(float loadFactor) {
    if (!(loadFactor > 0))  // also NaN
        throw InvalidObjectException("Illegal load factor: " + std::to_string(loadFactor));
}

void checkSize(ObjectReader& in, std::int32_t size, std::size_t itemsPerElement) {
    if (size < 0) throw InvalidObjectException("Illegal size: " + std::to_string(size));
    in.requireElements(static_cast<std::int64_t>(size) * static_cast<std::int64_t>(itemsPerElement),
                       1);
}

const ClassBinding& numberBinding() {
    static const SuperClassBinding binding(
        ClassBinding::Shape{"java.lang.Number", -8742448824652078965LL, SERIALIZABLE, {}, nullptr});
    return binding;
}

template <class Boxed, char Code>
ObjectBinding<Boxed>* boxed(const char* name, std::int64_t serialVersion, const ClassBinding* super,
                            typename ObjectBinding<Boxed>::FieldWriter writer,
                            typename ObjectBinding<Boxed>::Builder builder) {
    return new ObjectBinding<Boxed>(
        ClassBinding::Shape{name, serialVersion, SERIALIZABLE, {{Code, "value", ""}}, super},
        writer, builder);
}

class HashMapBinding final : public ClassBinding {
  public:
    HashMapBinding()
        : ClassBinding(Shape{"java.util.HashMap",
                             362498820763181265LL,
                             WITH_WRITE_METHOD,
                             {{'F', "loadFactor", ""}, {'I', "threshold", ""}},
                             nullptr}) {}

    void write(ObjectWriter& out, const lang::Ref& object) const override {
        const auto& map = static_cast<const lang::Map&>(*object);
        out.beginObject(*this, object);
        writeHead(out, map.size());
        for (const auto& [key, value] : map) {
            out.writeObject(key);
            out.writeObject(value);
        }
        out.writeEndBlockData();
    }

    static void writeHead(ObjectWriter& out, std::size_t size) {
        const std::int32_t capacity = StandardClasses::hashCapacity(size);
        out.writeFloat(0.75f);
        out.writeInt(capacity / 4 * 3);
        std::uint8_t block[8];
        putBig(block, static_cast<std::uint32_t>(capacity));
        putBig(block + 4, static_cast<std::uint32_t>(size));
        out.writeBlockData(block);
    }

    void readCustomData(ObjectReader& in, FieldValues& values) const override {
        checkLoadFactor(values.getFloat(0));
        in.readBlockInt();  // the table capacity, of no use to us
        const std::int32_t size = in.readBlockInt();
        checkSize(in, size, 2);
        if (values.entriesOut) {
            // Taken as entries: byte and int arrays among the values stay in the stream.
            std::vector<MapEntryItem>& entries = *values.entriesOut;
            entries.reserve(reserveFor(in, size, 10));
            for (std::int32_t i = 0; i < size; ++i) {
                MapEntryItem& entry = entries.emplace_back();
                entry.key = in.readObject();
                const bool raw = in.readObjectOrRawArray(entry.value, entry.rawHandle);
                if (!entry.key || (!raw && !entry.value))
                    throw InvalidObjectException("java.util.HashMap with an absent key or value");
            }
            return;
        }
        lang::Map::Builder builder;
        builder.reserve(reserveFor(in, size, 10));
        for (std::int32_t i = 0; i < size; ++i) {
            lang::Ref key = in.readObject();
            lang::Ref value = in.readObject();
            if (!key || !value)
                throw InvalidObjectException("java.util.HashMap with an absent key or value");
            builder.put(std::move(key), std::move(value));
        }
        values.built = builder.build();
    }

    lang::Ref construct(FieldValues& values) const override { return std::move(values.built); }
};

class HashSetBinding final : public ClassBinding {
  public:
    HashSetBinding()
        : ClassBinding(
              Shape{"java.util.HashSet", -5024744406713321676LL, WITH_WRITE_METHOD, {}, nullptr}) {}

    void write(ObjectWriter& out, const lang::Ref& object) const override {
        const auto& set = static_cast<const lang::Set&>(*object);
        out.beginObject(*this, object);
        writeHead(out, set.size());
        for (const auto& element : set) out.writeObject(element);
        out.writeEndBlockData();
    }

    static void writeHead(ObjectWriter& out, std::size_t size) {
        std::uint8_t block[12];
        putBig(block, static_cast<std::uint32_t>(StandardClasses::hashCapacity(size)));
        putBig(block + 4, std::bit_cast<std::uint32_t>(0.75f));
        putBig(block + 8, static_cast<std::uint32_t>(size));
        out.writeBlockData(block);
    }

    void readCustomData(ObjectReader& in, FieldValues& values) const override {
        const std::int32_t capacity = in.readBlockInt();
        if (capacity < 0)
            throw InvalidObjectException("Illegal capacity: " + std::to_string(capacity));
        checkLoadFactor(in.readBlockFloat());
        const std::int32_t size = in.readBlockInt();
        checkSize(in, size, 1);
        lang::Set::Builder builder;
        builder.reserve(reserveFor(in, size, 5));
        for (std::int32_t i = 0; i < size; ++i) {
            lang::Ref element = in.readObject();
            if (!element) throw InvalidObjectException("java.util.HashSet with an absent element");
            builder.add(std::move(element));
        }
        values.built = builder.build();
    }

    lang::Ref construct(FieldValues& values) const override { return std::move(values.built); }
};

class LinkedListBinding final : public ClassBinding {
  public:
    LinkedListBinding()
        : ClassBinding(Shape{
              "java.util.LinkedList", 876323262645176354LL, WITH_WRITE_METHOD, {}, nullptr}) {}

    void write(ObjectWriter& out, const lang::Ref& object) const override {
        const auto& list = static_cast<const lang::List&>(*object);
        out.beginObject(*this, object);
        writeHead(out, list.size());
        for (const auto& element : list) out.writeObject(element);
        out.writeEndBlockData();
    }

    static void writeHead(ObjectWriter& out, std::size_t size) {
        std::uint8_t block[4];
        putBig(block, static_cast<std::uint32_t>(size));
        out.writeBlockData(block);
    }

    void readCustomData(ObjectReader& in, FieldValues& values) const override {
        const std::int32_t size = in.readBlockInt();
        checkSize(in, size, 1);
        std::vector<lang::Ref> elements;
        elements.reserve(reserveFor(in, size, 5));
        for (std::int32_t i = 0; i < size; ++i) {
            lang::Ref element = in.readObject();
            if (!element)
                throw InvalidObjectException("java.util.LinkedList with an absent element");
            elements.push_back(std::move(element));
        }
        values.built = lang::List::of(std::move(elements));
    }

    lang::Ref construct(FieldValues& values) const override { return std::move(values.built); }
};

class ByteArrayBinding final : public ClassBinding {
  public:
    ByteArrayBinding()
        : ClassBinding(
              Shape{"[B", -5984413125824719648LL, SERIALIZABLE, {}, nullptr, ClassKind::Array}) {}

    void write(ObjectWriter& out, const lang::Ref& object) const override {
        const auto& bytes = static_cast<const lang::ByteArray&>(*object).bytes();
        out.beginArray(*this, object, static_cast<std::int32_t>(bytes.size()));
        out.writeBytes(bytes);
    }

    lang::Ref readArray(ObjectReader& in, std::int32_t length) const override {
        return arrayOf(in.readBytes(static_cast<std::size_t>(length)));
    }
    std::size_t rawElementSize() const noexcept override { return 1; }
    lang::Ref arrayOf(std::span<const std::uint8_t> raw) const override {
        return std::make_shared<const lang::ByteArray>(
            std::vector<std::uint8_t>(raw.begin(), raw.end()));
    }
};

class IntArrayBinding final : public ClassBinding {
  public:
    IntArrayBinding()
        : ClassBinding(
              Shape{"[I", 5600894804908749477LL, SERIALIZABLE, {}, nullptr, ClassKind::Array}) {}

    void write(ObjectWriter& out, const lang::Ref& object) const override {
        const auto& values = static_cast<const lang::IntArray&>(*object).values();
        out.beginArray(*this, object, static_cast<std::int32_t>(values.size()));
        std::uint8_t* raw = out.extend(values.size() * 4);
        for (std::int32_t v : values) {
            putBig(raw, static_cast<std::uint32_t>(v));
            raw += 4;
        }
    }

    lang::Ref readArray(ObjectReader& in, std::int32_t length) const override {
        in.requireElements(length, 4);
        return arrayOf(in.readBytes(static_cast<std::size_t>(length) * 4));
    }
    std::size_t rawElementSize() const noexcept override { return 4; }
    lang::Ref arrayOf(std::span<const std::uint8_t> raw) const override {
        std::vector<std::int32_t> values(raw.size() / 4);
        for (std::size_t i = 0; i < values.size(); ++i) {
            const std::uint8_t* b = raw.data() + i * 4;
            values[i] =
                static_cast<std::int32_t>(std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 |
                                          std::uint32_t{b[2]} << 8 | b[3]);
        }
        return std::make_shared<const lang::IntArray>(std::move(values));
    }
};

}  // namespace

const ClassBinding& StandardClasses::number() {
    return numberBinding();
}

const ClassBinding& StandardClasses::boxedLong() {
    static const auto* binding = boxed<lang::Long, 'J'>(
        "java.lang.Long", 4290774380558885855LL, &numberBinding(),
        [](ObjectWriter& out, const lang::Long& v) { out.writeLong(v.value()); },
        [](const FieldValues& f) -> lang::Ref { return lang::Long::of(f.getLong(0)); });
    return *binding;
}

const ClassBinding& StandardClasses::boxedInteger() {
    static const auto* binding = boxed<lang::Integer, 'I'>(
        "java.lang.Integer", 1360826667806852920LL, &numberBinding(),
        [](ObjectWriter& out, const lang::Integer& v) { out.writeInt(v.value()); },
        [](const FieldValues& f) -> lang::Ref { return lang::Integer::of(f.getInt(0)); });
    return *binding;
}

const ClassBinding& StandardClasses::boxedDouble() {
    static const auto* binding = boxed<lang::Double, 'D'>(
        "java.lang.Double", -9172774392245257468LL, &numberBinding(),
        [](ObjectWriter& out, const lang::Double& v) { out.writeDouble(v.value()); },
        [](const FieldValues& f) -> lang::Ref { return lang::Double::of(f.getDouble(0)); });
    return *binding;
}

const ClassBinding& StandardClasses::boxedBoolean() {
    static const auto* binding = boxed<lang::Boolean, 'Z'>(
        "java.lang.Boolean", -3665804199014368530LL, nullptr,
        [](ObjectWriter& out, const lang::Boolean& v) { out.writeBoolean(v.value()); },
        [](const FieldValues& f) -> lang::Ref { return lang::Boolean::of(f.getBoolean(0)); });
    return *binding;
}

const ClassBinding& StandardClasses::hashMap() {
    static const HashMapBinding binding;
    return binding;
}

const ClassBinding& StandardClasses::hashSet() {
    static const HashSetBinding binding;
    return binding;
}

const ClassBinding& StandardClasses::linkedList() {
    static const LinkedListBinding binding;
    return binding;
}

const ClassBinding& StandardClasses::enumBase() {
    static const SuperClassBinding binding(ClassBinding::Shape{
        "java.lang.Enum", 0, SC_SERIALIZABLE | SC_ENUM, {}, nullptr, ClassKind::Enum});
    return binding;
}

const ClassBinding& StandardClasses::byteArray() {
    static const ByteArrayBinding binding;
    return binding;
}

const ClassBinding& StandardClasses::intArray() {
    static const IntArrayBinding binding;
    return binding;
}

void StandardClasses::addTo(BasicCatalog& catalog) {
    catalog.accept(number())
        .accept(enumBase())
        .write(typeid(lang::Long), boxedLong())
        .write(typeid(lang::Integer), boxedInteger())
        .write(typeid(lang::Double), boxedDouble())
        .write(typeid(lang::Boolean), boxedBoolean())
        .write(typeid(lang::Map), hashMap())
        .write(typeid(lang::Set), hashSet())
        .write(typeid(lang::List), linkedList())
        .write(typeid(lang::ByteArray), byteArray())
        .write(typeid(lang::IntArray), intArray());
}

void StandardClasses::beginNewHashMap(ObjectWriter& out, std::size_t size) {
    out.beginObject(hashMap(), nullptr);
    HashMapBinding::writeHead(out, size);
}

void StandardClasses::beginNewHashSet(ObjectWriter& out, std::size_t size) {
    out.beginObject(hashSet(), nullptr);
    HashSetBinding::writeHead(out, size);
}

void StandardClasses::beginNewLinkedList(ObjectWriter& out, std::size_t size) {
    out.beginObject(linkedList(), nullptr);
    LinkedListBinding::writeHead(out, size);
}

void StandardClasses::writeNewByteArray(ObjectWriter& out, std::span<const std::uint8_t> bytes) {
    out.beginArray(byteArray(), nullptr, static_cast<std::int32_t>(bytes.size()));
    out.writeBytes(bytes);
}

std::int32_t StandardClasses::hashCapacity(std::size_t size) {
    std::int64_t capacity = 16;
    while (capacity < (std::int64_t{1} << 30) && capacity / 4 * 3 < static_cast<std::int64_t>(size))
        capacity *= 2;
    return static_cast<std::int32_t>(capacity);
}

}  // namespace platform::objectstream
