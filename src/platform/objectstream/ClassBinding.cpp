#include "platform/objectstream/ClassBinding.h"

#include <atomic>
#include <stdexcept>

#include "platform/objectstream/StreamExceptions.h"

namespace platform::objectstream {

namespace {
std::atomic<std::size_t> nextIndex{0};
}

ClassBinding::ClassBinding(Spec spec)
    : spec_(std::move(spec)),
      index_(nextIndex.fetch_add(1, std::memory_order_relaxed)),
      firstSlot_(spec_.super ? spec_.super->firstSlot_ + spec_.super->spec_.fields.size() : 0) {
    if (firstSlot_ + spec_.fields.size() > FieldValues::CAPACITY)
        throw std::logic_error("too many fields in the class chain of " + spec_.name);
}

void ClassBinding::write(ObjectWriter&, const lang::Ref&) const {
    throw NotSerializableException(spec_.name);
}

void ClassBinding::readCustomData(ObjectReader&, FieldValues&) const {}

lang::Ref ClassBinding::construct(FieldValues&) const {
    throw InvalidClassException(spec_.name + "; no valid constructor");
}

lang::Ref ClassBinding::constantNamed(std::string_view) const {
    return nullptr;
}

lang::Ref ClassBinding::readArray(ObjectReader&, std::int32_t) const {
    throw InvalidClassException(spec_.name + "; not an array class");
}

}  // namespace platform::objectstream
