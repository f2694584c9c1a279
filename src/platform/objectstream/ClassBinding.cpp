#include "platform/objectstream/ClassBinding.h"

#include <atomic>
#include <stdexcept>

#include "platform/objectstream/ModifiedUtf8.h"
#include "platform/objectstream/StreamConstants.h"
#include "platform/objectstream/StreamExceptions.h"

namespace platform::objectstream {

namespace {
std::atomic<std::size_t> nextIndex{0};

void appendUtf(std::vector<std::uint8_t>& out, std::string_view text) {
    const std::size_t length = modifiedUtf8Length(text);
    if (length > 0xFFFF) throw std::logic_error("name too long for a stream: " + std::string(text));
    out.push_back(static_cast<std::uint8_t>(length >> 8));
    out.push_back(static_cast<std::uint8_t>(length));
    const std::size_t at = out.size();
    out.resize(at + length);
    encodeModifiedUtf8(text, out.data() + at);
}
}  // namespace

ClassBinding::ClassBinding(Shape shape)
    : shape_(std::move(shape)),
      index_(nextIndex.fetch_add(1, std::memory_order_relaxed)),
      firstSlot_(shape_.super ? shape_.super->firstSlot_ + shape_.super->shape_.fields.size() : 0) {
    if (firstSlot_ + shape_.fields.size() > FieldValues::CAPACITY)
        throw std::logic_error("too many fields in the class chain of " + shape_.name);
    encodedHead_.push_back(TC_CLASSDESC);
    appendUtf(encodedHead_, shape_.name);
    for (int shift = 56; shift >= 0; shift -= 8)
        encodedHead_.push_back(
            static_cast<std::uint8_t>(static_cast<std::uint64_t>(shape_.serialVersion) >> shift));
    for (const FieldInfo& field : shape_.fields) {
        std::vector<std::uint8_t> encoded{static_cast<std::uint8_t>(field.typeCode)};
        appendUtf(encoded, field.name);
        encodedFields_.push_back(std::move(encoded));
    }
}

void ClassBinding::write(ObjectWriter&, const lang::Ref&) const {
    throw NotSerializableException(shape_.name);
}

void ClassBinding::readCustomData(ObjectReader&, FieldValues&) const {}

lang::Ref ClassBinding::construct(FieldValues&) const {
    throw InvalidClassException(shape_.name + "; no valid constructor");
}

lang::Ref ClassBinding::constantNamed(std::string_view) const {
    return nullptr;
}

lang::Ref ClassBinding::readArray(ObjectReader&, std::int32_t) const {
    throw InvalidClassException(shape_.name + "; not an array class");
}

lang::Ref ClassBinding::arrayOf(std::span<const std::uint8_t>) const {
    throw InvalidClassException(shape_.name + "; not an array of raw values");
}

}  // namespace platform::objectstream
