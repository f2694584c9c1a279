// Feeds outside bytes to the dispatcher as one datagram, as the receive thread does, and to both
// community message models; whatever decodes must re-encode to a message that decodes the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "platform/snmp/CommunityTarget.h"
#include "platform/snmp/MPv1.h"
#include "platform/snmp/MPv2c.h"
#include "platform/snmp/MessageDispatcherImpl.h"

using namespace platform::snmp;

namespace {

class NoTransport final : public TransportMapping {
  public:
    void listen() override {}
    void close() override {}
    bool isListening() const noexcept override { return true; }
    void sendMessage(const UdpAddress&, std::span<const std::uint8_t>) override { std::abort(); }
    UdpAddress getListenAddress() const override { return {}; }
    void addTransportListener(std::weak_ptr<TransportListener>) override {}
    void removeTransportListener(const TransportListener*) override {}
};

class Checker final : public CommandResponder {
  public:
    void processPdu(CommandResponderEvent& event) override {
        (void)event.getPDU()->toString();
        event.setProcessed(true);
    }
};

void roundTrip(CommunityMessageProcessingModel& model, std::span<const std::uint8_t> bytes) {
    const UdpAddress from({127, 0, 0, 1}, 161);
    std::optional<IncomingMessage> first;
    try {
        first = model.prepareDataElements(bytes, from);
    } catch (const std::exception&) {
        return;
    }
    if (!first) return;
    CommunityTarget target;
    target.setVersion(model.getID());
    target.setCommunity(first->securityName);
    const auto again =
        model.prepareDataElements(model.prepareOutgoingMessage(target, *first->pdu).bytes, from);
    if (!again || again->pdu->toString() != first->pdu->toString()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto* dispatcher = [] {
        auto* d = new MessageDispatcherImpl;
        d->addMessageProcessingModel(std::make_shared<MPv2c>());
        d->addMessageProcessingModel(std::make_shared<MPv1>());
        d->addCommandResponder(std::make_shared<Checker>());
        return d;
    }();
    static NoTransport transport;
    static MPv1 v1;
    static MPv2c v2c;
    const std::span<const std::uint8_t> bytes(data, size);
    dispatcher->processMessage(transport, UdpAddress({127, 0, 0, 1}, 161), bytes);
    roundTrip(v1, bytes);
    roundTrip(v2c, bytes);
    return 0;
}
