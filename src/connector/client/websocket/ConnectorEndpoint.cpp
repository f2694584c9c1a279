#include "connector/client/websocket/ConnectorEndpoint.h"

#include "connector/api/v1/encoder/TaskDataEncoder.h"
#include "connector/client/websocket/ConnectorClient.h"

namespace connector::client::websocket {

ConnectorEndpoint::ConnectorEndpoint(std::weak_ptr<ConnectorClient> client)
    : client_(std::move(client)) {}

void ConnectorEndpoint::onOpen(const std::shared_ptr<platform::websocket::Session>& session) {
    session_ = std::make_shared<ConnectorSession>(session);
}

void ConnectorEndpoint::onText(const std::shared_ptr<platform::websocket::Session>&,
                               std::string message) {
    if (auto client = client_.lock()) client->cancel(session_, message);
}

void ConnectorEndpoint::onBinary(const std::shared_ptr<platform::websocket::Session>&,
                                 std::vector<std::uint8_t> message) {
    auto data = api::v1::encoder::TaskDataEncoder().decode(std::span<const std::uint8_t>(message));
    if (auto client = client_.lock()) client->sendTask(session_, std::move(data));
}

void ConnectorEndpoint::onClose(const std::shared_ptr<platform::websocket::Session>&,
                                const platform::websocket::CloseReason& reason) {
    if (auto client = client_.lock()) client->onClose(session_, reason);
}

}  // namespace connector::client::websocket
