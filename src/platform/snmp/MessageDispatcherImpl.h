// The engine's message dispatcher. Incoming messages are decoded on the receive thread; a
// malformed, truncated or unknown message is dropped with a debug line. The dispatcher never
// answers anything it receives: the engine is a manager only.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/snmp/MessageDispatcher.h"
#include "platform/snmp/log/LogAdapter.h"

namespace platform::snmp {

class MessageDispatcherImpl final : public MessageDispatcher {
  public:
    MessageDispatcherImpl();

    void addMessageProcessingModel(std::shared_ptr<MessageProcessingModel> model) override;
    void removeMessageProcessingModel(int id) override;
    std::shared_ptr<MessageProcessingModel> getMessageProcessingModel(int version) const override;

    void addTransportMapping(std::shared_ptr<TransportMapping> transport) override;
    std::vector<std::shared_ptr<TransportMapping>> getTransportMappings() const override;

    void addCommandResponder(std::shared_ptr<CommandResponder> responder) override;
    void removeCommandResponder(const std::shared_ptr<CommandResponder>& responder) override;
    std::vector<std::shared_ptr<CommandResponder>> getCommandResponders() const override;

    void processMessage(TransportMapping& transport, const UdpAddress& source,
                        std::span<const std::uint8_t> message) override;

  private:
    using Responders = std::vector<std::shared_ptr<CommandResponder>>;
    using Models = std::map<int, std::shared_ptr<MessageProcessingModel>>;

    // Readers copy the current snapshot under the lock and work on it without; writers
    // replace it, so the receive thread never waits for a registration.
    mutable std::mutex mutex_;
    std::shared_ptr<const Responders> responders_;
    std::shared_ptr<const Models> models_;
    std::vector<std::shared_ptr<TransportMapping>> transports_;
    std::shared_ptr<log::LogAdapter> logger_;
};

}  // namespace platform::snmp
