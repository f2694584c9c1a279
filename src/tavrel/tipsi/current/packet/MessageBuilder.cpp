#include "tavrel/tipsi/current/packet/MessageBuilder.h"

#include "platform/lang/Boxed.h"
#include "platform/lang/Exceptions.h"
#include "tavrel/api/common/tipsi/message/CommandHeader.h"
#include "tavrel/api/common/tipsi/message/ResponseHeader.h"
#include "tavrel/tipsi/current/packet/CommandPacketHeader.h"
#include "tavrel/tipsi/current/packet/ResponsePacketHeader.h"

namespace tavrel::tipsi::current::packet {

using api::common::tipsi::message::CommandHeader;
using api::common::tipsi::message::Message;
using api::common::tipsi::message::MessageHeader;
using api::common::tipsi::message::ResponseHeader;

namespace {

std::shared_ptr<const MessageHeader> messageHeaderOf(const PacketHeader& header) {
    if (auto command = dynamic_cast<const CommandPacketHeader*>(&header)) {
        return std::make_shared<CommandHeader>(
            command->getNopFlag(),
            MessageHeader::SourceOrDestination::fromFlag(command->getDestinationFlag()),
            command->getReplyRequiredFlag(), command->getCommandOrLu());
    }
    if (auto response = dynamic_cast<const ResponsePacketHeader*>(&header)) {
        return std::make_shared<ResponseHeader>(
            MessageHeader::SourceOrDestination::fromFlag(response->getSourceFlag()),
            response->getReplyTypeFlag(),
            ResponseHeader::CommandDataCheckType::fromFlags(response->getErrorFlag(),
                                                            response->getCommendErrorFlag(),
                                                            response->getDataErrorFlag()),
            ResponseHeader::PrinterStatus::fromFlag(response->getFlags()),
            response->getCommandOrLu());
    }
    throw platform::lang::IllegalArgumentException("Not implemented for provided message type.");
}

}  // namespace

std::shared_ptr<const Message> MessageBuilder::put(Packet packet) {
    dataLength_ += packet.getDataField().size();
    packets_.push_back(std::move(packet));
    const Packet& last = packets_.back();
    if (last.getHeader()->getContinueFlag()) return nullptr;
    auto header = messageHeaderOf(*last.getHeader());
    std::vector<std::uint8_t> data;
    data.reserve(dataLength_);
    for (const auto& p : packets_)
        data.insert(data.end(), p.getDataField().begin(), p.getDataField().end());
    return std::make_shared<Message>(std::move(header),
                                     platform::lang::ByteArray::of(std::move(data)));
}

}  // namespace tavrel::tipsi::current::packet
