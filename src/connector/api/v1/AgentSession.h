// One open WebSocket session of the server link, as the link's contract sees it. The WebSocket
// client implements it; the link only sends frames on it and closes it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace connector::api::v1 {

class AgentSession {
  public:
    virtual ~AgentSession() = default;

    // An identifier for log lines.
    virtual std::string getId() const = 0;
    virtual bool isOpen() const = 0;
    // One text frame; returns once the frame is written.
    virtual void sendText(std::string_view text) = 0;
    // One binary frame; may return before the frame is written.
    virtual void sendBinary(std::span<const std::uint8_t> bytes) = 0;
    // Starts the closing handshake with a close code and a reason phrase.
    virtual void close(std::uint16_t code, std::string_view reason) = 0;

  protected:
    AgentSession() = default;
    AgentSession(const AgentSession&) = delete;
    AgentSession& operator=(const AgentSession&) = delete;
};

}  // namespace connector::api::v1
