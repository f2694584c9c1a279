// Cuts a TIPSI message into packets of at most maxPacketSize bytes each (header included).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "tavrel/api/common/tipsi/message/Message.h"
#include "tavrel/api/common/tipsi/message/MessageHeader.h"
#include "tavrel/tipsi/current/packet/Packet.h"
#include "tavrel/tipsi/current/packet/PacketHeader.h"

namespace tavrel::tipsi::current::packet {

class MessageSplitter {
  public:
    // One packet per maxPacketSize - 5 data bytes, every one repeating the message's flags and
    // command/LU byte with the continue bit on all but the last; an empty message gives one
    // empty packet. IllegalArgumentException "Not supported message type." for a header that
    // is absent or neither a command's nor an answer's; NullPointerException for absent data.
    static std::vector<Packet> split(const api::common::tipsi::message::Message& message,
                                     std::int16_t maxPacketSize);
    static std::shared_ptr<const PacketHeader> createPacketHeader(
        const api::common::tipsi::message::MessageHeader* messageHeader, std::int16_t dataLength,
        bool last);
};

}  // namespace tavrel::tipsi::current::packet
