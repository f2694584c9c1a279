// The header common to TIPSI commands and answers: the command code of a command, or the
// logical unit a message is addressed to or answered from.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/lang/Enum.h"
#include "platform/lang/Object.h"

namespace tavrel::api::common::tipsi::message {

class MessageHeader : public platform::lang::Object {
  public:
    static constexpr std::string_view JAVA_CLASS_NAME =
        "com.corvanta.tavrel.api.common.tipsi.message.MessageHeader";
    static constexpr std::int64_t SERIAL_VERSION_UID = 1;
    class SourceOrDestination;

    explicit MessageHeader(std::int8_t commandOrLu) : commandOrLu_(commandOrLu) {}

    std::int8_t getCommandOrLu() const noexcept { return commandOrLu_; }

    std::string_view javaClassName() const noexcept override { return JAVA_CLASS_NAME; }
    bool equals(const platform::lang::Object& other) const override;
    // 31 + commandOrLu (signed).
    std::int32_t hashCode() const override;
    // Headers keep the default object text.

  private:
    std::int8_t commandOrLu_;
};

// Whether a message concerns the printer's component or one of its logical units; on the wire
// it is one flag bit, set for the component.
class MessageHeader::SourceOrDestination final : public platform::lang::EnumConstant {
  public:
    using Ptr = std::shared_ptr<const SourceOrDestination>;
    static constexpr std::string_view JAVA_CLASS_NAME =
        "com.corvanta.tavrel.api.common.tipsi.message.MessageHeader$SourceOrDestination";

    static const Ptr& COMPONENT();
    static const Ptr& LOGICAL_UNIT();
    // All constants in declaration order.
    static const std::vector<Ptr>& values();
    // The constant of that name, or nullptr.
    static Ptr valueOf(std::string_view name);

    bool asFlag() const noexcept { return flag_; }
    static const Ptr& fromFlag(bool flag);

    std::string_view javaClassName() const noexcept override { return JAVA_CLASS_NAME; }

  private:
    SourceOrDestination(std::string name, int ordinal, bool flag)
        : EnumConstant(std::move(name), ordinal), flag_(flag) {}
    bool flag_;
};

}  // namespace tavrel::api::common::tipsi::message
