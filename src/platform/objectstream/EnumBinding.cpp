#include "platform/objectstream/EnumBinding.h"

#include "platform/objectstream/ObjectWriter.h"
#include "platform/objectstream/StandardClasses.h"
#include "platform/objectstream/StreamConstants.h"

namespace platform::objectstream {

EnumBinding::EnumBinding(std::string name,
                         std::vector<std::shared_ptr<const lang::EnumConstant>> constants)
    : ClassBinding(Shape{std::move(name),
                        0,
                        SC_SERIALIZABLE | SC_ENUM,
                        {},
                        &StandardClasses::enumBase(),
                        ClassKind::Enum}),
      constants_(std::move(constants)) {}

void EnumBinding::write(ObjectWriter& out, const lang::Ref& object) const {
    out.writeEnum(*this, object, static_cast<const lang::EnumConstant&>(*object).name());
}

lang::Ref EnumBinding::constantNamed(std::string_view name) const {
    for (const auto& constant : constants_)
        if (constant->name() == name) return constant;
    return nullptr;
}

}  // namespace platform::objectstream
