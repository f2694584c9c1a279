// Puts one message together from packets that may arrive in any order, more than once, or not
// at all: packets are used by sequence number from 0, a gap waits for its packet, repeats are
// dropped, and the first in-order packet without the continue bit completes the message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

#include "tavrel/api/common/tipsi/message/Message.h"
#include "tavrel/tipsi/current/packet/MessageBuilder.h"
#include "tavrel/tipsi/current/packet/Packet.h"

namespace tavrel::tipsi::current::packet {

class UnsortedMessageBuilder {
  public:
    // Numbers are compared as signed 16-bit values, so parts 0x8000 to 0xFFFF on the wire are
    // always dropped as repeats. Parts queued behind a completing packet are never used.
    std::shared_ptr<const api::common::tipsi::message::Message> put(std::int16_t sequenceNumber,
                                                                    Packet packet);
    // The data bytes held, used and waiting.
    // Parts waiting behind a gap.
    std::size_t waitingParts() const noexcept { return messageParts_.size(); }
    std::size_t heldLength() const noexcept { return builder_.dataLength() + queuedLength_; }

  private:
    // Waiting parts by sequence number. A second part with the number of one already waiting is
    // a repeat and is dropped on arrival, so at most 32768 parts ever wait.
    std::map<std::int16_t, Packet> messageParts_;
    std::size_t queuedLength_ = 0;
    MessageBuilder builder_;
    std::int32_t nextPacketNumber_ = 0;
};

}  // namespace tavrel::tipsi::current::packet
