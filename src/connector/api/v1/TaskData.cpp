#include "connector/api/v1/TaskData.h"

#include "platform/lang/JavaHash.h"

namespace connector::api::v1 {

bool TaskData::equals(const platform::lang::Object& other) const {
    const auto* o = platform::lang::sameClass(*this, other);
    return o && o->id_ == id_ && platform::lang::equals(data_, o->data_);
}

std::int32_t TaskData::hashCode() const {
    return platform::lang::HashBuilder()
        .add(id_ ? platform::lang::hashString(*id_) : 0)
        .add(platform::lang::hashOf(data_))
        .get();
}

std::string TaskData::toString() const {
    return "TaskData " + id_.value_or("null") + ": " + platform::lang::toString(data_);
}

}  // namespace connector::api::v1
