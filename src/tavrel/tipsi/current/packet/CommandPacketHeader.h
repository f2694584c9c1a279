// The packet header of a command: no-operation 0x80, destination 0x40, continue 0x20, reply
// required 0x10.
#pragma once

#include <cstdint>

#include "tavrel/api/common/tipsi/message/MessageHeader.h"
#include "tavrel/tipsi/current/packet/PacketHeader.h"

namespace tavrel::tipsi::current::packet {

class CommandPacketHeader final : public PacketHeader {
  public:
    // As read from the wire.
    CommandPacketHeader(std::int8_t flags, std::int8_t commandOrLu, std::int16_t dataLength)
        : PacketHeader(flags, commandOrLu, dataLength) {}
    CommandPacketHeader(
        bool noOperation,
        const api::common::tipsi::message::MessageHeader::SourceOrDestination& destination,
        bool doContinue, bool replyRequired, std::int8_t commandOrLu, std::int16_t dataLength)
        : PacketHeader(flagsAsByte(noOperation, destination.asFlag(), doContinue, replyRequired),
                       commandOrLu, dataLength) {}

    static std::int8_t flagsAsByte(bool nop, bool destination, bool doContinue,
                                   bool replyRequired) {
        return static_cast<std::int8_t>((nop ? 0x80 : 0) | (destination ? 0x40 : 0) |
                                        (doContinue ? 0x20 : 0) | (replyRequired ? 0x10 : 0));
    }

    bool getNopFlag() const noexcept { return getFlag(7); }
    bool getDestinationFlag() const noexcept { return getFlag(6); }
    bool getReplyRequiredFlag() const noexcept { return getFlag(4); }
};

}  // namespace tavrel::tipsi::current::packet
