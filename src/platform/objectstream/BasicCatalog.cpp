#include "platform/objectstream/BasicCatalog.h"

#include <bit>
#include <cstdint>
#include <stdexcept>
#include <typeinfo>

namespace platform::objectstream {

namespace {
std::size_t slotOf(const std::type_info* type, int shift) {
    const std::uint64_t v =
        static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(type)) * 0x9E3779B97F4A7C15ULL;
    return shift >= 64 ? 0 : static_cast<std::size_t>(v >> shift);
}
}  // namespace

BasicCatalog& BasicCatalog::accept(const ClassBinding& binding) {
    const auto [it, added] = names_.emplace(binding.name(), &binding);
    if (!added && it->second != &binding)
        throw std::logic_error("two bindings for the stream class " + binding.name());
    return *this;
}

BasicCatalog& BasicCatalog::write(std::type_index type, const ClassBinding& binding) {
    accept(binding);
    return writeOnly(type, binding);
}

BasicCatalog& BasicCatalog::writeOnly(std::type_index type, const ClassBinding& binding) {
    const auto [it, added] = types_.emplace(type, &binding);
    if (!added && it->second != &binding)
        throw std::logic_error(std::string("two bindings write ") + type.name());
    return *this;
}

BasicCatalog& BasicCatalog::write(const std::type_info& type, const ClassBinding& binding) {
    accept(binding);
    return writeOnly(type, binding);
}

BasicCatalog& BasicCatalog::writeOnly(const std::type_info& type, const ClassBinding& binding) {
    writeOnly(std::type_index(type), binding);
    addTypeInfo(type, binding);
    return *this;
}

void BasicCatalog::addTypeInfo(const std::type_info& type, const ClassBinding& binding) {
    for (const TypeSlot& slot : typeInfos_)
        if (slot.type == &type) return;  // the same binding: writeOnly refused any other
    if ((typeInfoCount_ + 1) * 2 > typeInfos_.size()) {
        std::vector<TypeSlot> old(typeInfos_.empty() ? 8 : typeInfos_.size() * 2);
        old.swap(typeInfos_);
        typeInfoShift_ = 64 - std::countr_zero(typeInfos_.size());
        typeInfoCount_ = 0;
        for (const TypeSlot& slot : old)
            if (slot.type) addTypeInfo(*slot.type, *slot.binding);
    }
    const std::size_t mask = typeInfos_.size() - 1;
    std::size_t i = slotOf(&type, typeInfoShift_);
    while (typeInfos_[i].type) i = (i + 1) & mask;
    typeInfos_[i] = TypeSlot{&type, &binding};
    ++typeInfoCount_;
}

const ClassBinding* BasicCatalog::forName(std::string_view streamName) const {
    const auto it = names_.find(streamName);
    return it == names_.end() ? nullptr : it->second;
}

const ClassBinding* BasicCatalog::forObject(const lang::Object& value) const {
    if (!typeInfos_.empty()) {
        const std::type_info* type = &typeid(value);
        const std::size_t mask = typeInfos_.size() - 1;
        for (std::size_t i = slotOf(type, typeInfoShift_); typeInfos_[i].type; i = (i + 1) & mask)
            if (typeInfos_[i].type == type) return typeInfos_[i].binding;
    }
    const auto it = types_.find(std::type_index(typeid(value)));
    return it == types_.end() ? nullptr : it->second;
}

}  // namespace platform::objectstream
