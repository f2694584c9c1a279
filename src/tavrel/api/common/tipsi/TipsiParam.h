// The TIPSI parameter kind: the key is the command message to send, the result the printer's
// answer message (a Message with a ResponseHeader).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tavrel/api/common/Param.h"
#include "tavrel/api/common/tipsi/message/Message.h"

namespace tavrel::api::common::tipsi {

class TipsiParam final : public Param {
  public:
    using Ptr = std::shared_ptr<const TipsiParam>;
    static constexpr std::string_view JAVA_CLASS_NAME =
        "com.corvanta.tavrel.api.common.tipsi.TipsiParam";
    static constexpr std::int64_t SERIAL_VERSION_UID = 1;

    // The command message, stored unchanged; it carries a CommandHeader, and is absent only in a
    // parameter read from a malformed stream.
    explicit TipsiParam(std::shared_ptr<const message::Message> parameter)
        : Param(std::move(parameter)) {}

    // The key as the message it is; nullptr when absent.
    std::shared_ptr<const message::Message> getMessage() const {
        return std::static_pointer_cast<const message::Message>(getParameter());
    }

    std::string_view javaClassName() const noexcept override { return JAVA_CLASS_NAME; }
    // "TipsiParam{parameter=" + the message's text + "}"; an absent message shows null.
    std::string toString() const override;
};

}  // namespace tavrel::api::common::tipsi
