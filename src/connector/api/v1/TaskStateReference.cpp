#include "connector/api/v1/TaskStateReference.h"

#include "platform/lang/JavaHash.h"

namespace connector::api::v1 {

TaskStateReference::Ptr TaskStateReference::get(std::optional<std::string> name) {
    return Ptr(new TaskStateReference(std::move(name)));
}

bool TaskStateReference::equals(const platform::lang::Object& other) const {
    const auto* o = platform::lang::sameClass(*this, other);
    return o && o->name_ == name_;
}

std::int32_t TaskStateReference::hashCode() const {
    return name_ ? platform::lang::hashString(*name_) : 0;
}

std::string TaskStateReference::toString() const {
    return "TaskStateReference{name='" + name_.value_or("null") + "'}";
}

}  // namespace connector::api::v1
