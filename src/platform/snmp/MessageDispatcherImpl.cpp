#include "platform/snmp/MessageDispatcherImpl.h"

#include <algorithm>
#include <string>

#include "platform/lang/Exceptions.h"
#include "platform/snmp/log/LogFactory.h"
#include "platform/snmp/smi/BerReader.h"
#include "platform/snmp/smi/BerTags.h"

namespace platform::snmp {

MessageDispatcherImpl::MessageDispatcherImpl()
    : responders_(std::make_shared<const Responders>()),
      models_(std::make_shared<const Models>()),
      logger_(log::LogFactory::getLogger("platform.snmp.MessageDispatcherImpl")) {}

void MessageDispatcherImpl::addMessageProcessingModel(
    std::shared_ptr<MessageProcessingModel> model) {
    if (!model) return;
    std::lock_guard lock(mutex_);
    auto next = std::make_shared<Models>(*models_);
    (*next)[model->getID()] = std::move(model);
    models_ = std::move(next);
}

void MessageDispatcherImpl::removeMessageProcessingModel(int id) {
    std::lock_guard lock(mutex_);
    auto next = std::make_shared<Models>(*models_);
    next->erase(id);
    models_ = std::move(next);
}

std::shared_ptr<MessageProcessingModel> MessageDispatcherImpl::getMessageProcessingModel(
    int version) const {
    std::shared_ptr<const Models> models;
    {
        std::lock_guard lock(mutex_);
        models = models_;
    }
    for (const auto& [id, model] : *models) {
        if (model->isProtocolVersionSupported(version)) return model;
    }
    return nullptr;
}

void MessageDispatcherImpl::addTransportMapping(std::shared_ptr<TransportMapping> transport) {
    if (!transport) return;
    std::lock_guard lock(mutex_);
    transports_.push_back(std::move(transport));
}

std::vector<std::shared_ptr<TransportMapping>> MessageDispatcherImpl::getTransportMappings() const {
    std::lock_guard lock(mutex_);
    return transports_;
}

void MessageDispatcherImpl::addCommandResponder(std::shared_ptr<CommandResponder> responder) {
    if (!responder) return;
    std::lock_guard lock(mutex_);
    if (std::find(responders_->begin(), responders_->end(), responder) != responders_->end()) {
        return;
    }
    auto next = std::make_shared<Responders>(*responders_);
    next->push_back(std::move(responder));
    responders_ = std::move(next);
}

void MessageDispatcherImpl::removeCommandResponder(
    const std::shared_ptr<CommandResponder>& responder) {
    std::lock_guard lock(mutex_);
    auto next = std::make_shared<Responders>(*responders_);
    next->erase(std::remove(next->begin(), next->end(), responder), next->end());
    responders_ = std::move(next);
}

std::vector<std::shared_ptr<CommandResponder>> MessageDispatcherImpl::getCommandResponders() const {
    std::lock_guard lock(mutex_);
    return *responders_;
}

void MessageDispatcherImpl::processMessage(TransportMapping& transport, const UdpAddress& source,
                                           std::span<const std::uint8_t> message) {
    std::optional<IncomingMessage> incoming;
    int version = -1;
    try {
        // Only the version is read here; the model of that version checks the rest.
        smi::BerReader in(message);
        smi::BerReader seq = in.readConstructed(smi::ber::SEQUENCE);
        version = seq.readInt32(smi::ber::INTEGER);
        const auto model = getMessageProcessingModel(version);
        if (!model) {
            if (logger_->isDebugEnabled()) {
                logger_->debug("Dropped a message of unsupported SNMP version " +
                               std::to_string(version) + " from " + source.toString());
            }
            return;
        }
        incoming = model->prepareDataElements(message, source);
    } catch (const std::exception& e) {
        if (logger_->isDebugEnabled()) {
            logger_->debug("Dropped a malformed message from " + source.toString() + ": " +
                           e.what());
        }
        return;
    }
    if (!incoming || !incoming->pdu) return;

    CommandResponderEvent event(&transport, source, std::move(incoming->pdu), version,
                                incoming->securityModel, std::move(incoming->securityName),
                                incoming->securityLevel, incoming->matchKey);
    std::shared_ptr<const Responders> responders;
    {
        std::lock_guard lock(mutex_);
        responders = responders_;
    }
    for (const auto& responder : *responders) {
        try {
            responder->processPdu(event);
        } catch (...) {
            logger_->error("Exception in a command responder for a PDU from " + source.toString(),
                           std::current_exception());
        }
        if (event.isProcessed()) break;
    }
    if (!event.isProcessed() && logger_->isDebugEnabled()) {
        logger_->debug("Unhandled " + std::string(PDU::typeName(event.getPDU()->getType())) +
                       " PDU from " + source.toString());
    }
}

}  // namespace platform::snmp
