#include "platform/objectstream/BasicCatalog.h"

#include <stdexcept>
#include <typeinfo>

namespace platform::objectstream {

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
    typeInfos_.emplace(&type, &binding);
    return *this;
}

const ClassBinding* BasicCatalog::forName(std::string_view streamName) const {
    const auto it = names_.find(streamName);
    return it == names_.end() ? nullptr : it->second;
}

const ClassBinding* BasicCatalog::forObject(const lang::Object& value) const {
    const auto known = typeInfos_.find(&typeid(value));
    if (known != typeInfos_.end()) return known->second;
    const auto it = types_.find(std::type_index(typeid(value)));
    return it == types_.end() ? nullptr : it->second;
}

}  // namespace platform::objectstream
