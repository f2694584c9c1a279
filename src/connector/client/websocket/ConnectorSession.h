// One session of the server link as the link's contract sees it: a WebSocket session of our
// client behind the AgentSession operations.
#pragma once

#include <memory>

#include "connector/api/v1/AgentSession.h"
#include "platform/websocket/Session.h"

namespace connector::client::websocket {

class ConnectorSession final : public api::v1::AgentSession {
  public:
    explicit ConnectorSession(std::shared_ptr<platform::websocket::Session> session)
        : session_(std::move(session)) {}

    std::string getId() const override { return session_->getId(); }
    bool isOpen() const override { return session_->isOpen(); }
    void sendText(std::string_view text) override { session_->sendText(std::string(text)); }
    void sendBinary(std::span<const std::uint8_t> bytes) override {
        session_->sendBinary({bytes.begin(), bytes.end()});
    }
    void close(std::uint16_t code, std::string_view reason) override {
        session_->close(platform::websocket::CloseReason(code, std::string(reason)));
    }

    // The WebSocket session itself, for what the contract does not cover.
    const std::shared_ptr<platform::websocket::Session>& webSocket() const noexcept {
        return session_;
    }

  private:
    const std::shared_ptr<platform::websocket::Session> session_;
};

}  // namespace connector::client::websocket
