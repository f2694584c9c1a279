#include "tavrel/api/common/tipsi/message/Message.h"

#include "platform/lang/JavaHash.h"

namespace tavrel::api::common::tipsi::message {

bool Message::equals(const platform::lang::Object& other) const {
    const auto* o = platform::lang::sameClass(*this, other);
    return o && platform::lang::deepEquals(o->data_, data_) &&
           platform::lang::equals(o->header_, header_);
}

std::int32_t Message::hashCode() const {
    return platform::lang::HashBuilder()
        .add(platform::lang::deepHash(data_))
        .add(platform::lang::hashOf(header_))
        .get();
}

std::string Message::toString() const {
    std::string text = "Message{header=" + platform::lang::toString(header_) + ", data=";
    if (!data_) {
        text += "null";
    } else {
        static constexpr char HEX[] = "0123456789ABCDEF";
        text.reserve(text.size() + 2 * data_->bytes().size() + 1);
        for (std::uint8_t b : data_->bytes()) {
            text += HEX[b >> 4];
            text += HEX[b & 0x0F];
        }
    }
    text += '}';
    return text;
}

}  // namespace tavrel::api::common::tipsi::message
