#include "tavrel/tipsi/current/packet/MessageSplitter.h"

#include <algorithm>

#include "platform/lang/Exceptions.h"
#include "tavrel/api/common/tipsi/message/CommandHeader.h"
#include "tavrel/api/common/tipsi/message/ResponseHeader.h"
#include "tavrel/tipsi/current/packet/CommandPacketHeader.h"
#include "tavrel/tipsi/current/packet/ResponsePacketHeader.h"

namespace tavrel::tipsi::current::packet {

using api::common::tipsi::message::CommandHeader;
using api::common::tipsi::message::ResponseHeader;
using platform::lang::IllegalArgumentException;

std::shared_ptr<const PacketHeader> MessageSplitter::createPacketHeader(
    const api::common::tipsi::message::MessageHeader* messageHeader, std::int16_t dataLength,
    bool last) {
    if (auto command = dynamic_cast<const CommandHeader*>(messageHeader)) {
        if (!command->getDestination()) throw platform::lang::NullPointerException();
        return std::make_shared<CommandPacketHeader>(
            command->getNoOperation(), *command->getDestination(), !last,
            command->getReplyRequired(), command->getCommandOrLu(), dataLength);
    }
    if (auto response = dynamic_cast<const ResponseHeader*>(messageHeader)) {
        if (!response->getSource() || !response->getCommandDataCheck() ||
            !response->getPrinterStatus())
            throw platform::lang::NullPointerException();
        return std::make_shared<ResponsePacketHeader>(
            *response->getSource(), !last, response->getReplyType(),
            *response->getCommandDataCheck(), *response->getPrinterStatus(),
            response->getCommandOrLu(), dataLength);
    }
    throw IllegalArgumentException("Not supported message type.");
}

std::vector<Packet> MessageSplitter::split(const api::common::tipsi::message::Message& message,
                                           std::int16_t maxPacketSize) {
    const auto* header = message.getHeader().get();
    if (!dynamic_cast<const CommandHeader*>(header) && !dynamic_cast<const ResponseHeader*>(header))
        throw IllegalArgumentException("Not supported message type.");
    if (!message.getData()) throw platform::lang::NullPointerException();
    // A packet with room for no data would never finish the message.
    if (maxPacketSize <= PacketHeader::HEADER_LENGTH) throw IllegalArgumentException();
    const std::size_t perPacket =
        static_cast<std::size_t>(maxPacketSize - PacketHeader::HEADER_LENGTH);
    const auto& data = message.getData()->bytes();
    std::vector<Packet> packets;
    packets.reserve(data.size() / perPacket + 1);
    std::size_t offset = 0;
    do {
        const std::size_t take = std::min(perPacket, data.size() - offset);
        const bool last = offset + take == data.size();
        auto packetHeader = createPacketHeader(header, static_cast<std::int16_t>(take), last);
        packets.emplace_back(
            std::move(packetHeader),
            std::vector<std::uint8_t>(data.begin() + static_cast<std::ptrdiff_t>(offset),
                                      data.begin() + static_cast<std::ptrdiff_t>(offset + take)));
        offset += take;
    } while (offset < data.size());
    return packets;
}

}  // namespace tavrel::tipsi::current::packet
