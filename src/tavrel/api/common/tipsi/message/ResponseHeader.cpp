#include "tavrel/api/common/tipsi/message/ResponseHeader.h"

#include "platform/lang/JavaHash.h"

namespace tavrel::api::common::tipsi::message {

bool ResponseHeader::equals(const platform::lang::Object& other) const {
    const auto* o = platform::lang::sameClass(*this, other);
    return o && o->getCommandOrLu() == getCommandOrLu() && o->replyType_ == replyType_ &&
           o->source_ == source_ && o->commandDataCheck_ == commandDataCheck_ &&
           o->printerStatus_ == printerStatus_;
}

std::int32_t ResponseHeader::hashCode() const {
    using namespace platform::lang;
    return HashBuilder()
        .add(MessageHeader::hashCode())
        .add(hashOf(source_))
        .add(hashBoolean(replyType_))
        .add(hashOf(commandDataCheck_))
        .add(hashOf(printerStatus_))
        .get();
}

// ---- CommandDataCheckType

using Check = ResponseHeader::CommandDataCheckType;

const std::vector<Check::Ptr>& Check::values() {
    static const std::vector<Ptr> all{
        Ptr(new CommandDataCheckType("NO_ERRORS_WERE_DETECTED", 0, false, false, false)),
        Ptr(new CommandDataCheckType("COMMAND_REJECTED", 1, true, false, false)),
        Ptr(new CommandDataCheckType("DATA_ERROR", 2, true, false, true)),
        Ptr(new CommandDataCheckType("COMMAND_ERROR", 3, true, true, false)),
        Ptr(new CommandDataCheckType("OTHER", 4, true, true, true)),
    };
    return all;
}

const Check::Ptr& Check::NO_ERRORS_WERE_DETECTED() {
    return values()[0];
}
const Check::Ptr& Check::COMMAND_REJECTED() {
    return values()[1];
}
const Check::Ptr& Check::DATA_ERROR() {
    return values()[2];
}
const Check::Ptr& Check::COMMAND_ERROR() {
    return values()[3];
}
const Check::Ptr& Check::OTHER() {
    return values()[4];
}

Check::Ptr Check::valueOf(std::string_view name) {
    return platform::lang::enumValueOf(values(), name);
}

const Check::Ptr& Check::fromFlags(bool errorFlag, bool commandErrorFlag, bool dataErrorFlag) {
    if (!errorFlag) return NO_ERRORS_WERE_DETECTED();
    // With the error flag set every combination of the other two names one constant.
    for (const Ptr& c : values())
        if (c->errorFlag_ && c->commandErrorFlag_ == commandErrorFlag &&
            c->dataErrorFlag_ == dataErrorFlag)
            return c;
    return OTHER();  // not reached
}

// ---- PrinterStatus

using Status = ResponseHeader::PrinterStatus;

const std::vector<Status::Ptr>& Status::values() {
    static const std::vector<Ptr> all{
        Ptr(new PrinterStatus("PRINTER_IS_FINE", 0, 0)),
        Ptr(new PrinterStatus("PRINTER_IS_STILL_OK", 1, 1)),
        Ptr(new PrinterStatus("OPERATOR_REQUIRED", 2, 2)),
        Ptr(new PrinterStatus("SERVICE_REQUIRED", 3, 3)),
    };
    return all;
}

const Status::Ptr& Status::PRINTER_IS_FINE() {
    return values()[0];
}
const Status::Ptr& Status::PRINTER_IS_STILL_OK() {
    return values()[1];
}
const Status::Ptr& Status::OPERATOR_REQUIRED() {
    return values()[2];
}
const Status::Ptr& Status::SERVICE_REQUIRED() {
    return values()[3];
}

Status::Ptr Status::valueOf(std::string_view name) {
    return platform::lang::enumValueOf(values(), name);
}

const Status::Ptr& Status::fromFlag(std::int8_t flag) {
    // Each constant's flag equals its position.
    return values()[static_cast<std::uint8_t>(flag) & 0x03];
}

}  // namespace tavrel::api::common::tipsi::message
