#include "tavrel/api/common/Param.h"

#include "platform/lang/Cast.h"
#include "platform/lang/JavaHash.h"

namespace tavrel::api::common {

namespace lang = platform::lang;

ParamValue::Ptr Param::getParamValue(lang::Ref result, ResponseStatus::Ptr responseStatus) const {
    return std::make_shared<const ParamValue>(std::move(result), std::move(responseStatus));
}

ParamValue::Ptr Param::getValidValue(lang::Ref result) const {
    return getParamValue(std::move(result), ResponseStatus::OK());
}

ParamValue::Ptr Param::getErrorValue() const {
    return getParamValue(nullptr, ResponseStatus::ERROR());
}

ParamValue::Ptr Param::getUnsupportedValue() const {
    return getParamValue(nullptr, ResponseStatus::NOT_SUPPORTED());
}

ParamValue::Ptr Param::get(const lang::Map& values) const {
    if (auto entry = values.get(*this))
        return lang::cast<ParamValue>(entry, ParamValue::JAVA_CLASS_NAME);
    return getErrorValue();
}

bool Param::equals(const lang::Object& other) const {
    if (this == &other) return true;
    const auto* o = lang::sameClass(*this, other);
    return o && lang::deepEquals(parameter_, o->parameter_);
}

std::int32_t Param::hashCode() const {
    return lang::HashBuilder().add(lang::deepHash(parameter_)).get();
}

}  // namespace tavrel::api::common
