#include "tavrel/api/common/tipsi/message/CommandHeader.h"

#include "platform/lang/JavaHash.h"

namespace tavrel::api::common::tipsi::message {

bool CommandHeader::equals(const platform::lang::Object& other) const {
    const auto* o = platform::lang::sameClass(*this, other);
    return o && o->getCommandOrLu() == getCommandOrLu() && o->noOperation_ == noOperation_ &&
           o->replyRequired_ == replyRequired_ && o->destination_ == destination_;
}

std::int32_t CommandHeader::hashCode() const {
    using namespace platform::lang;
    return HashBuilder()
        .add(MessageHeader::hashCode())
        .add(hashBoolean(noOperation_))
        .add(hashOf(destination_))
        .add(hashBoolean(replyRequired_))
        .get();
}

}  // namespace tavrel::api::common::tipsi::message
