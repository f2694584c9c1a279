#include "tavrel/api/common/tipsi/message/MessageHeader.h"

#include "platform/lang/JavaHash.h"

namespace tavrel::api::common::tipsi::message {

bool MessageHeader::equals(const platform::lang::Object& other) const {
    const auto* o = platform::lang::sameClass(*this, other);
    return o && o->commandOrLu_ == commandOrLu_;
}

std::int32_t MessageHeader::hashCode() const {
    return platform::lang::HashBuilder().add(commandOrLu_).get();
}

using SOD = MessageHeader::SourceOrDestination;

const std::vector<SOD::Ptr>& SOD::values() {
    static const std::vector<Ptr> all{Ptr(new SourceOrDestination("COMPONENT", 0, true)),
                                      Ptr(new SourceOrDestination("LOGICAL_UNIT", 1, false))};
    return all;
}

const SOD::Ptr& SOD::COMPONENT() {
    return values()[0];
}
const SOD::Ptr& SOD::LOGICAL_UNIT() {
    return values()[1];
}

SOD::Ptr SOD::valueOf(std::string_view name) {
    return platform::lang::enumValueOf(values(), name);
}

const SOD::Ptr& SOD::fromFlag(bool flag) {
    return flag ? COMPONENT() : LOGICAL_UNIT();
}

}  // namespace tavrel::api::common::tipsi::message
