// The packet header of an answer: error 0x80, source 0x40, continue 0x20, reply type 0x10,
// command error 0x08, data error 0x04, printer status in the low two bits.
#pragma once

#include <cstdint>

#include "tavrel/api/common/tipsi/message/ResponseHeader.h"
#include "tavrel/tipsi/current/packet/PacketHeader.h"

namespace tavrel::tipsi::current::packet {

class ResponsePacketHeader final : public PacketHeader {
  public:
    using ResponseHeader = api::common::tipsi::message::ResponseHeader;

    // As read from the wire.
    ResponsePacketHeader(std::int8_t flags, std::int8_t commandOrLu, std::int16_t dataLength)
        : PacketHeader(flags, commandOrLu, dataLength) {}
    ResponsePacketHeader(
        const api::common::tipsi::message::MessageHeader::SourceOrDestination& source,
        bool doContinue, bool replyType, const ResponseHeader::CommandDataCheckType& checkType,
        const ResponseHeader::PrinterStatus& printerStatus, std::int8_t commandOrLu,
        std::int16_t dataLength)
        : PacketHeader(flagsAsByte(checkType.getErrorFlag(), source.asFlag(), doContinue, replyType,
                                   checkType.getCommandErrorFlag(), checkType.getDataErrorFlag(),
                                   printerStatus.asFlag()),
                       commandOrLu, dataLength) {}

    static std::int8_t flagsAsByte(bool error, bool source, bool doContinue, bool replyType,
                                   bool commandError, bool dataError, std::int8_t printerStatus) {
        return static_cast<std::int8_t>((error ? 0x80 : 0) | (source ? 0x40 : 0) |
                                        (doContinue ? 0x20 : 0) | (replyType ? 0x10 : 0) |
                                        (commandError ? 0x08 : 0) | (dataError ? 0x04 : 0) |
                                        (printerStatus & 0x03));
    }

    bool getErrorFlag() const noexcept { return getFlag(7); }
    bool getSourceFlag() const noexcept { return getFlag(6); }
    bool getReplyTypeFlag() const noexcept { return getFlag(4); }
    bool getCommendErrorFlag() const noexcept { return getFlag(3); }
    bool getDataErrorFlag() const noexcept { return getFlag(2); }
    std::int8_t getPrinterStatusFlag() const noexcept {
        return static_cast<std::int8_t>(getFlags() & 0x03);
    }
};

}  // namespace tavrel::tipsi::current::packet
