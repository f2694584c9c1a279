// The header of a TIPSI command sent to the printer.
#pragma once

#include <cstdint>

#include "tavrel/api/common/tipsi/message/MessageHeader.h"

namespace tavrel::api::common::tipsi::message {

class CommandHeader final : public MessageHeader {
  public:
    static constexpr std::string_view JAVA_CLASS_NAME =
        "com.corvanta.tavrel.api.common.tipsi.message.CommandHeader";
    static constexpr std::int64_t SERIAL_VERSION_UID = 1;
    // `destination` may be absent only in a value read from a malformed stream.
    CommandHeader(bool noOperation, SourceOrDestination::Ptr destination, bool replyRequired,
                  std::int8_t commandOrLu)
        : MessageHeader(commandOrLu),
          noOperation_(noOperation),
          destination_(std::move(destination)),
          replyRequired_(replyRequired) {}

    bool getNoOperation() const noexcept { return noOperation_; }
    const SourceOrDestination::Ptr& getDestination() const noexcept { return destination_; }
    bool getReplyRequired() const noexcept { return replyRequired_; }

    std::string_view javaClassName() const noexcept override { return JAVA_CLASS_NAME; }
    bool equals(const platform::lang::Object& other) const override;
    // 31-multiplier rule over the base hash, noOperation, destination, replyRequired.
    std::int32_t hashCode() const override;

  private:
    bool noOperation_;
    SourceOrDestination::Ptr destination_;
    bool replyRequired_;
};

}  // namespace tavrel::api::common::tipsi::message
