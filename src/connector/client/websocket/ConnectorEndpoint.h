// The WebSocket endpoint of one connection attempt of the server link: it wraps the session
// once it opens and hands every frame and the close event to the one ConnectorClient. Binary
// frames are decoded to TaskData here; a frame that does not decode fails its handler, which
// the WebSocket client logs, and never reaches the link.
#pragma once

#include <memory>

#include "connector/client/websocket/ConnectorSession.h"
#include "platform/websocket/Endpoint.h"

namespace connector::client::websocket {

class ConnectorClient;

class ConnectorEndpoint final : public platform::websocket::Endpoint {
  public:
    explicit ConnectorEndpoint(std::weak_ptr<ConnectorClient> client);

    void onOpen(const std::shared_ptr<platform::websocket::Session>& session) override;
    void onText(const std::shared_ptr<platform::websocket::Session>& session,
                std::string message) override;
    void onBinary(const std::shared_ptr<platform::websocket::Session>& session,
                  std::vector<std::uint8_t> message) override;
    void onClose(const std::shared_ptr<platform::websocket::Session>& session,
                 const platform::websocket::CloseReason& reason) override;

    // The wrapped session; set before the connection attempt hands out its result.
    const std::shared_ptr<ConnectorSession>& session() const noexcept { return session_; }

  private:
    const std::weak_ptr<ConnectorClient> client_;
    std::shared_ptr<ConnectorSession> session_;
};

}  // namespace connector::client::websocket
