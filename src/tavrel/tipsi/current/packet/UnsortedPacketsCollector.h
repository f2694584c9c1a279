// Reassembly of printer answers, per command identity, for the commands whose answers are
// awaited: a collection is started when a command is sent and ends when its answer completes
// or its registration is cancelled (when the caller stops waiting). Packets of any other
// identity are dropped. Bounded: one answer may gather at most MAX_MESSAGE_LENGTH data bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "tavrel/api/common/tipsi/message/Message.h"
#include "tavrel/tipsi/current/address/NpapTipsiCommandId.h"
#include "tavrel/tipsi/current/packet/Packet.h"
#include "tavrel/tipsi/current/packet/UnsortedMessageBuilder.h"
#include "tavrel/tipsi/util/Registration.h"

namespace tavrel::tipsi::current::packet {

class UnsortedPacketsCollector {
  public:
    static constexpr std::size_t MAX_MESSAGE_LENGTH = 4 * 1024 * 1024;

    explicit UnsortedPacketsCollector(std::size_t maxMessageLength = MAX_MESSAGE_LENGTH);

    // Starts an empty collection for the identity (replacing an earlier one). Cancelling the
    // registration drops what it gathered; it never touches a later collection of the same
    // identity.
    std::shared_ptr<util::Registration> startCollecting(
        const address::NpapTipsiCommandId& commandId);
    // The answer once this packet completes it, else nullptr. Without a collection for the
    // identity the packet is dropped and nothing is kept. A collection whose data would pass
    // the limit is dropped and logged.
    std::shared_ptr<const api::common::tipsi::message::Message> handlePartialMessage(
        const address::NpapTipsiCommandId& commandId, Packet packet, std::int16_t sequenceNumber);

    // Open collections and the data bytes they hold.
    std::size_t collections() const;
    std::size_t heldLength() const;

  private:
    struct Collection {
        std::uint64_t generation;
        UnsortedMessageBuilder builder;
    };
    struct State {
        // Guards builders and nextGeneration; taken after the connector's lock, alone on the
        // selector thread.
        std::mutex mutex;
        std::unordered_map<address::NpapTipsiCommandId, Collection> builders;
        std::uint64_t nextGeneration = 0;
    };
    class CollectionRegistration;

    std::size_t maxMessageLength_;
    // Shared with the registrations, which may outlive the collector.
    std::shared_ptr<State> state_;
};

}  // namespace tavrel::tipsi::current::packet
