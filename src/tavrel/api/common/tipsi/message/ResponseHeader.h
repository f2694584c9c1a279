// The header of a TIPSI answer from the printer, with the enumerations of its flag bits.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/lang/Enum.h"
#include "tavrel/api/common/tipsi/message/MessageHeader.h"

namespace tavrel::api::common::tipsi::message {

class ResponseHeader final : public MessageHeader {
  public:
    static constexpr std::string_view JAVA_CLASS_NAME =
        "com.corvanta.tavrel.api.common.tipsi.message.ResponseHeader";
    static constexpr std::int64_t SERIAL_VERSION_UID = 1;
    class CommandDataCheckType;
    class PrinterStatus;

    // The enumeration values may be absent only in a value read from a malformed stream.
    ResponseHeader(SourceOrDestination::Ptr source, bool replyType,
                   std::shared_ptr<const CommandDataCheckType> commandDataCheck,
                   std::shared_ptr<const PrinterStatus> printerStatus, std::int8_t commandOrLu)
        : MessageHeader(commandOrLu),
          source_(std::move(source)),
          replyType_(replyType),
          commandDataCheck_(std::move(commandDataCheck)),
          printerStatus_(std::move(printerStatus)) {}

    const SourceOrDestination::Ptr& getSource() const noexcept { return source_; }
    bool getReplyType() const noexcept { return replyType_; }
    const std::shared_ptr<const CommandDataCheckType>& getCommandDataCheck() const noexcept {
        return commandDataCheck_;
    }
    const std::shared_ptr<const PrinterStatus>& getPrinterStatus() const noexcept {
        return printerStatus_;
    }

    std::string_view javaClassName() const noexcept override { return JAVA_CLASS_NAME; }
    bool equals(const platform::lang::Object& other) const override;
    // 31-multiplier rule over the base hash, source, replyType, commandDataCheck, printerStatus.
    std::int32_t hashCode() const override;

  private:
    SourceOrDestination::Ptr source_;
    bool replyType_;
    std::shared_ptr<const CommandDataCheckType> commandDataCheck_;
    std::shared_ptr<const PrinterStatus> printerStatus_;
};

// The printer's verdict on a command and its data, carried in three flag bits.
class ResponseHeader::CommandDataCheckType final : public platform::lang::EnumConstant {
  public:
    using Ptr = std::shared_ptr<const CommandDataCheckType>;
    static constexpr std::string_view JAVA_CLASS_NAME =
        "com.corvanta.tavrel.api.common.tipsi.message.ResponseHeader$CommandDataCheckType";

    static const Ptr& NO_ERRORS_WERE_DETECTED();
    static const Ptr& COMMAND_REJECTED();
    static const Ptr& DATA_ERROR();
    static const Ptr& COMMAND_ERROR();
    static const Ptr& OTHER();
    static const std::vector<Ptr>& values();
    static Ptr valueOf(std::string_view name);

    bool getErrorFlag() const noexcept { return errorFlag_; }
    bool getCommandErrorFlag() const noexcept { return commandErrorFlag_; }
    bool getDataErrorFlag() const noexcept { return dataErrorFlag_; }
    // Without the error flag the other two do not count: NO_ERRORS_WERE_DETECTED.
    static const Ptr& fromFlags(bool errorFlag, bool commandErrorFlag, bool dataErrorFlag);

    std::string_view javaClassName() const noexcept override { return JAVA_CLASS_NAME; }

  private:
    CommandDataCheckType(std::string name, int ordinal, bool error, bool commandError,
                         bool dataError)
        : EnumConstant(std::move(name), ordinal),
          errorFlag_(error),
          commandErrorFlag_(commandError),
          dataErrorFlag_(dataError) {}
    bool errorFlag_;
    bool commandErrorFlag_;
    bool dataErrorFlag_;
};

// The printer's overall state, a 2-bit flag.
class ResponseHeader::PrinterStatus final : public platform::lang::EnumConstant {
  public:
    using Ptr = std::shared_ptr<const PrinterStatus>;
    static constexpr std::string_view JAVA_CLASS_NAME =
        "com.corvanta.tavrel.api.common.tipsi.message.ResponseHeader$PrinterStatus";

    static const Ptr& PRINTER_IS_FINE();
    static const Ptr& PRINTER_IS_STILL_OK();
    static const Ptr& OPERATOR_REQUIRED();
    static const Ptr& SERVICE_REQUIRED();
    static const std::vector<Ptr>& values();
    static Ptr valueOf(std::string_view name);

    std::int8_t asFlag() const noexcept { return flag_; }
    // The constant of the low two bits; the other bits are ignored.
    static const Ptr& fromFlag(std::int8_t flag);

    std::string_view javaClassName() const noexcept override { return JAVA_CLASS_NAME; }

  private:
    PrinterStatus(std::string name, int ordinal, std::int8_t flag)
        : EnumConstant(std::move(name), ordinal), flag_(flag) {}
    std::int8_t flag_;
};

}  // namespace tavrel::api::common::tipsi::message
