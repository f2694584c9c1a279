// Puts one message together from its packets in the order they are given; the packet without
// the continue bit completes it.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "tavrel/api/common/tipsi/message/Message.h"
#include "tavrel/tipsi/current/packet/Packet.h"

namespace tavrel::tipsi::current::packet {

class MessageBuilder {
  public:
    // The message once this packet ends it (its data all packets' data in order, its header
    // made from this last packet's flags alone), else nullptr. IllegalArgumentException "Not
    // implemented for provided message type." for a packet header of a third kind.
    std::shared_ptr<const api::common::tipsi::message::Message> put(Packet packet);
    // The data bytes held so far.
    std::size_t dataLength() const noexcept { return dataLength_; }

  private:
    std::vector<Packet> packets_;
    std::size_t dataLength_ = 0;
};

}  // namespace tavrel::tipsi::current::packet
