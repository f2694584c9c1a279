#include "tavrel/tipsi/current/packet/PacketsCollector.h"

#include "platform/logging/Logger.h"

namespace tavrel::tipsi::current::packet {

namespace {
platform::logging::Logger& LOGGER() {
    static auto& logger = platform::logging::Logger::getLogger(
        "com.corvanta.tavrel.tipsi.current.packet.PacketsCollector");
    return logger;
}
}  // namespace

std::shared_ptr<const api::common::tipsi::message::Message> PacketsCollector::handlePartialMessage(
    const address::NpapTipsiCommandId& commandId, Packet packet) {
    auto it = builders_.try_emplace(commandId).first;
    auto message = it->second.put(std::move(packet));
    const std::size_t length =
        message ? message->getData()->bytes().size() : it->second.dataLength();
    if (message || length > maxMessageLength_) builders_.erase(it);
    if (length > maxMessageLength_) {
        LOGGER().log(platform::logging::Level::WARNING,
                     "Message of {0} dropped: more than {1} bytes of data", commandId.toString(),
                     maxMessageLength_);
        return nullptr;
    }
    return message;
}

}  // namespace tavrel::tipsi::current::packet
