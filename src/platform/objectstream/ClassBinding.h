// One local class as it appears in object streams (name, serial version, flags, fields in
// stream order, super class) together with the code that writes its objects and builds them
// back from stream data. The catalogue of accepted classes is a set of these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lang/Object.h"
#include "platform/objectstream/FieldValues.h"

namespace platform::objectstream {

class ObjectReader;
class ObjectWriter;

struct FieldInfo {
    char typeCode;  // B C D F I J S Z for primitives, L for an object, [ for an array
    std::string name;
    std::string typeName;  // for L and [ only: "Ljava/lang/Object;", "[B"
    bool isPrimitive() const noexcept { return typeCode != 'L' && typeCode != '['; }
};

enum class ClassKind { Object, Enum, Array };

class ClassBinding {
  public:
    struct Shape {
        std::string name;
        std::int64_t serialVersion = 0;
        std::uint8_t flags = 0;
        // Primitive fields first, then object and array fields, each group sorted by name.
        std::vector<FieldInfo> fields;
        const ClassBinding* super = nullptr;
        ClassKind kind = ClassKind::Object;
    };

    explicit ClassBinding(Shape shape);
    virtual ~ClassBinding() = default;
    ClassBinding(const ClassBinding&) = delete;
    ClassBinding& operator=(const ClassBinding&) = delete;

    const std::string& name() const noexcept { return shape_.name; }
    std::int64_t serialVersion() const noexcept { return shape_.serialVersion; }
    std::uint8_t flags() const noexcept { return shape_.flags; }
    const std::vector<FieldInfo>& fields() const noexcept { return shape_.fields; }
    const ClassBinding* super() const noexcept { return shape_.super; }
    ClassKind kind() const noexcept { return shape_.kind; }
    // A small number unique among all bindings of the process, for writers' tables.
    std::size_t index() const noexcept { return index_; }
    // The slot of this class's first own field; the super classes' fields come before it.
    std::size_t firstSlot() const noexcept { return firstSlot_; }
    // What a writer puts before the descriptor's handle: TC_CLASSDESC, the name (u16 length and
    // modified UTF-8) and the serial version; and each field's type code and name.
    const std::vector<std::uint8_t>& encodedHead() const noexcept { return encodedHead_; }
    const std::vector<std::vector<std::uint8_t>>& encodedFields() const noexcept {
        return encodedFields_;
    }

    // Writes `object` (of this class) as a new item: the writer has already ruled out a
    // back-reference. Every binding the writer may meet overrides this.
    virtual void write(ObjectWriter& out, const lang::Ref& object) const;

    // Objects: reads the data of this class's own write method (flag SC_WRITE_METHOD); whatever
    // it leaves unread up to the end marker is skipped.
    virtual void readCustomData(ObjectReader& in, FieldValues& values) const;
    // Objects whose most derived class this is: builds the value once every class of the chain
    // has been read. Throws for a class that is never instantiated on its own.
    virtual lang::Ref construct(FieldValues& values) const;
    // Whether a field of an object of this class may refer to the object itself.
    virtual bool acceptsSelfReference() const noexcept { return false; }
    // Whether the object field in `slot` is wanted as the entries of a HashMap when it holds a
    // new one (FieldValues::mapEntries): for a class that turns the map into another at once.
    virtual bool takesMapEntries(std::size_t /*slot*/) const noexcept { return false; }

    // Enumerations: the constant of that name, or nullptr.
    virtual lang::Ref constantNamed(std::string_view name) const;

    // Arrays: reads `length` elements (length >= 0) and builds the array.
    virtual lang::Ref readArray(ObjectReader& in, std::int32_t length) const;
    // Arrays of raw values (no items among the elements): the size of one element, else 0.
    // The reader may then keep such an array as its bytes and make it later with arrayOf.
    virtual std::size_t rawElementSize() const noexcept { return 0; }
    // The array of the raw big-endian elements `raw` (a whole number of elements).
    virtual lang::Ref arrayOf(std::span<const std::uint8_t> raw) const;

  private:
    Shape shape_;
    std::size_t index_;
    std::size_t firstSlot_;
    std::vector<std::uint8_t> encodedHead_;
    std::vector<std::vector<std::uint8_t>> encodedFields_;
};

// The classes a stream may hold: by stream name for reading, by value for writing.
class ClassCatalog {
  public:
    virtual ~ClassCatalog() = default;
    // The binding of a stream class name, or nullptr when the class is not accepted.
    virtual const ClassBinding* forName(std::string_view streamName) const = 0;
    // The binding that writes this value, or nullptr when it cannot be written.
    virtual const ClassBinding* forObject(const lang::Object& value) const = 0;
};

}  // namespace platform::objectstream
