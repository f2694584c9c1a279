// The SNMP session: synchronous requests from any number of threads over one dispatcher and
// its transport. Every request waits on its own thread for its answer, for the target's
// time-out per transmission and the target's retries as retransmissions; the current task's
// cancellation ends the wait at once. Answers are paired with requests in O(1) by the key the
// message processing model gives them.
#pragma once

#include <atomic>
#include <memory>

#include "platform/snmp/CommandResponder.h"
#include "platform/snmp/MessageDispatcher.h"
#include "platform/snmp/PDU.h"
#include "platform/snmp/ResponseEvent.h"
#include "platform/snmp/Target.h"
#include "platform/snmp/TransportMapping.h"
#include "platform/snmp/log/LogAdapter.h"

namespace platform::snmp {

class Snmp {
  public:
    // A dispatcher with the SNMPv2c and SNMPv1 models, `transport` added to it, and the
    // session as its only command responder. The transport is not started (see listen()).
    explicit Snmp(std::shared_ptr<TransportMapping> transport);
    // The given dispatcher (already holding its models), `transport` added to it, and the
    // session appended to its responders.
    Snmp(std::shared_ptr<MessageDispatcher> dispatcher,
         std::shared_ptr<TransportMapping> transport);
    ~Snmp();
    Snmp(const Snmp&) = delete;
    Snmp& operator=(const Snmp&) = delete;

    // Starts the transports' receive threads.
    void listen();
    // Closes the transports; requests under way fail and later ones are refused.
    void close();

    // Sends a copy of `pdu` with a fresh request id to the target and waits for the answer.
    // A REPORT that the message processing model does not settle itself is the answer. Returns
    // an event without answer when nothing came in time, and one whose error is an
    // InterruptedException when the current task was cancelled. Throws lang::IOException when
    // the transport is closed or refuses the message, and lang::IllegalArgumentException for a
    // PDU the target's version cannot carry.
    ResponseEvent send(const PDU& pdu, const Target& target);

    MessageDispatcher& getMessageDispatcher() const noexcept { return *dispatcher_; }
    // The session's own link of the responder chain: it completes waiting requests and marks
    // every RESPONSE and REPORT that answers one.
    std::shared_ptr<CommandResponder> getCommandResponder() const;
    void addCommandResponder(std::shared_ptr<CommandResponder> responder);
    void removeCommandResponder(const std::shared_ptr<CommandResponder>& responder);

    class PendingRequests;

  private:
    std::int32_t nextRequestID() noexcept;

    std::shared_ptr<MessageDispatcher> dispatcher_;
    std::shared_ptr<TransportMapping> transport_;
    std::shared_ptr<PendingRequests> pending_;
    std::atomic<std::uint32_t> requestID_;
    std::shared_ptr<log::LogAdapter> logger_;
};

}  // namespace platform::snmp
