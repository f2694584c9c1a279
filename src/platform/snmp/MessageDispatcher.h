// Connects transports, message processing models and command responders: every message a
// transport receives is taken apart by the model of its version and offered, in order, to the
// responders until one marks it processed.
#pragma once

#include <memory>
#include <vector>

#include "platform/snmp/CommandResponder.h"
#include "platform/snmp/MessageProcessingModel.h"
#include "platform/snmp/TransportListener.h"
#include "platform/snmp/TransportMapping.h"

namespace platform::snmp {

class MessageDispatcher : public TransportListener {
  public:
    // Adds or replaces the model with the same number.
    virtual void addMessageProcessingModel(std::shared_ptr<MessageProcessingModel> model) = 0;
    virtual void removeMessageProcessingModel(int id) = 0;
    // nullptr when no model handles that version.
    virtual std::shared_ptr<MessageProcessingModel> getMessageProcessingModel(
        int version) const = 0;

    virtual void addTransportMapping(std::shared_ptr<TransportMapping> transport) = 0;
    virtual std::vector<std::shared_ptr<TransportMapping>> getTransportMappings() const = 0;

    // Appends to the chain; a responder already in it is not added twice.
    virtual void addCommandResponder(std::shared_ptr<CommandResponder> responder) = 0;
    virtual void removeCommandResponder(const std::shared_ptr<CommandResponder>& responder) = 0;
    // The chain in the order responders are asked.
    virtual std::vector<std::shared_ptr<CommandResponder>> getCommandResponders() const = 0;
};

}  // namespace platform::snmp
