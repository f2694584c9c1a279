// Reassembly of host-command messages, in arrival order, per command identity; an identity is
// collected from its first packet on. Used from one thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <unordered_map>

#include "tavrel/api/common/tipsi/message/Message.h"
#include "tavrel/tipsi/current/address/NpapTipsiCommandId.h"
#include "tavrel/tipsi/current/packet/MessageBuilder.h"
#include "tavrel/tipsi/current/packet/Packet.h"

namespace tavrel::tipsi::current::packet {

class PacketsCollector {
  public:
    // The most data bytes one message may gather; a message that grows beyond is dropped.
    static constexpr std::size_t MAX_MESSAGE_LENGTH = 4 * 1024 * 1024;

    explicit PacketsCollector(std::size_t maxMessageLength = MAX_MESSAGE_LENGTH)
        : maxMessageLength_(maxMessageLength) {}

    // The identity's message once this packet completes it, else nullptr.
    std::shared_ptr<const api::common::tipsi::message::Message> handlePartialMessage(
        const address::NpapTipsiCommandId& commandId, Packet packet);

  private:
    std::size_t maxMessageLength_;
    std::unordered_map<address::NpapTipsiCommandId, MessageBuilder> builders_;
};

}  // namespace tavrel::tipsi::current::packet
