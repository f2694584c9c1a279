#include "tavrel/api/common/ParamValue.h"

#include "platform/lang/JavaHash.h"
#include "platform/lang/Text.h"

namespace tavrel::api::common {

namespace lang = platform::lang;

std::int64_t ParamValue::getLong(std::int64_t defaultValue) const {
    auto v = lang::cast<lang::Long>(value_, "java.lang.Long");
    return v ? v->value() : defaultValue;
}

std::int32_t ParamValue::getInt(std::int32_t defaultValue) const {
    auto v = lang::cast<lang::Integer>(value_, "java.lang.Integer");
    return v ? v->value() : defaultValue;
}

bool ParamValue::getBoolean(bool defaultValue) const {
    auto v = lang::cast<lang::Boolean>(value_, "java.lang.Boolean");
    return v ? v->value() : defaultValue;
}

std::string ParamValue::getString(std::string_view defaultValue) const {
    auto v = lang::cast<lang::String>(value_, "java.lang.String");
    return v ? v->value() : std::string(defaultValue);
}

lang::Ref ParamValue::writeReplace(lang::Ref self) const {
    return self;
}

bool ParamValue::equals(const lang::Object& other) const {
    if (this == &other) return true;
    const auto* o = lang::sameClass(*this, other);
    return o && lang::equals(value_, o->value_) && responseStatus_ == o->responseStatus_;
}

std::int32_t ParamValue::hashCode() const {
    return lang::HashBuilder().add(lang::hashOf(value_)).add(lang::hashOf(responseStatus_)).get();
}

std::string ParamValue::toString() const {
    std::string text = "ParamValue{value=";
    if (const auto* bytes = dynamic_cast<const lang::ByteArray*>(value_.get()))
        text += lang::sanitizeUtf8(bytes->asChars());
    else
        text += lang::toString(value_);
    text += ", responseStatus=";
    text += responseStatus_ ? responseStatus_->name() : "null";
    text += '}';
    return text;
}

}  // namespace tavrel::api::common
