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

const ClassBinding* BasicCatalog::forName(std::string_view streamName) const {
    const auto it = names_.find(streamName);
    return it == names_.end() ? nullptr : it->second;
}

const ClassBinding* BasicCatalog::forObject(const lang::Object& value) const {
    const auto it = types_.find(std::type_index(typeid(value)));
    return it == types_.end() ? nullptr : it->second;
}

}  // namespace platform::objectstream
