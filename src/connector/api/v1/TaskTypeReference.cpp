#include "connector/api/v1/TaskTypeReference.h"

#include "platform/lang/JavaHash.h"

namespace connector::api::v1 {

TaskTypeReference::Ptr TaskTypeReference::get(std::optional<std::string> name) {
    return Ptr(new TaskTypeReference(std::move(name)));
}

bool TaskTypeReference::equals(const platform::lang::Object& other) const {
    const auto* o = platform::lang::sameClass(*this, other);
    return o && o->name_ == name_;
}

std::int32_t TaskTypeReference::hashCode() const {
    return name_ ? platform::lang::hashString(*name_) : 0;
}

std::string TaskTypeReference::toString() const {
    return "TaskTypeReference{name='" + name_.value_or("null") + "'}";
}

}  // namespace connector::api::v1
