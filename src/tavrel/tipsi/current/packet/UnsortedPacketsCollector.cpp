#include "tavrel/tipsi/current/packet/UnsortedPacketsCollector.h"

#include "platform/logging/Logger.h"

namespace tavrel::tipsi::current::packet {

namespace {
platform::logging::Logger& LOGGER() {
    static auto& logger = platform::logging::Logger::getLogger(
        "com.corvanta.tavrel.tipsi.current.packet.UnsortedPacketsCollector");
    return logger;
}
}  // namespace

class UnsortedPacketsCollector::CollectionRegistration final : public util::Registration {
  public:
    CollectionRegistration(std::weak_ptr<State> state, address::NpapTipsiCommandId commandId,
                           std::uint64_t generation)
        : state_(std::move(state)), commandId_(std::move(commandId)), generation_(generation) {}

    void cancel() override {
        auto state = state_.lock();
        if (!state) return;
        std::lock_guard lock(state->mutex);
        auto it = state->builders.find(commandId_);
        if (it != state->builders.end() && it->second.generation == generation_)
            state->builders.erase(it);
    }

  private:
    std::weak_ptr<State> state_;
    address::NpapTipsiCommandId commandId_;
    std::uint64_t generation_;
};

UnsortedPacketsCollector::UnsortedPacketsCollector(std::size_t maxMessageLength)
    : maxMessageLength_(maxMessageLength), state_(std::make_shared<State>()) {}

std::shared_ptr<util::Registration> UnsortedPacketsCollector::startCollecting(
    const address::NpapTipsiCommandId& commandId) {
    std::lock_guard lock(state_->mutex);
    const std::uint64_t generation = state_->nextGeneration++;
    state_->builders.insert_or_assign(commandId, Collection{generation, {}});
    return std::make_shared<CollectionRegistration>(state_, commandId, generation);
}

std::shared_ptr<const api::common::tipsi::message::Message>
UnsortedPacketsCollector::handlePartialMessage(const address::NpapTipsiCommandId& commandId,
                                               Packet packet, std::int16_t sequenceNumber) {
    std::size_t length;
    {
        std::lock_guard lock(state_->mutex);
        auto it = state_->builders.find(commandId);
        if (it == state_->builders.end()) return nullptr;
        auto message = it->second.builder.put(sequenceNumber, std::move(packet));
        length = message ? message->getData()->bytes().size() : it->second.builder.heldLength();
        if (length <= maxMessageLength_) {
            if (message) state_->builders.erase(it);
            return message;
        }
        state_->builders.erase(it);
    }
    LOGGER().log(platform::logging::Level::WARNING,
                 "Answer of {0} dropped: more than {1} bytes of data", commandId.toString(),
                 maxMessageLength_);
    return nullptr;
}

std::size_t UnsortedPacketsCollector::collections() const {
    std::lock_guard lock(state_->mutex);
    return state_->builders.size();
}

std::size_t UnsortedPacketsCollector::heldLength() const {
    std::lock_guard lock(state_->mutex);
    std::size_t total = 0;
    for (const auto& [id, collection] : state_->builders) total += collection.builder.heldLength();
    return total;
}

}  // namespace tavrel::tipsi::current::packet
