#include "tavrel/tipsi/current/packet/UnsortedMessageBuilder.h"

namespace tavrel::tipsi::current::packet {

std::shared_ptr<const api::common::tipsi::message::Message> UnsortedMessageBuilder::put(
    std::int16_t sequenceNumber, Packet packet) {
    if (sequenceNumber < nextPacketNumber_) return nullptr;  // a repeat of a part already used
    const std::size_t length = packet.getDataField().size();
    if (messageParts_.try_emplace(sequenceNumber, std::move(packet)).second)
        queuedLength_ += length;
    // Every waiting part is numbered at or above nextPacketNumber_: repeats of used parts never
    // enter, and the counter only passes the part it has just used.
    while (!messageParts_.empty()) {
        auto first = messageParts_.begin();
        if (first->first > nextPacketNumber_) return nullptr;  // a gap: wait for the missing part
        Packet part = std::move(first->second);
        messageParts_.erase(first);
        queuedLength_ -= part.getDataField().size();
        if (auto message = builder_.put(std::move(part))) return message;
        ++nextPacketNumber_;
    }
    return nullptr;
}

}  // namespace tavrel::tipsi::current::packet
