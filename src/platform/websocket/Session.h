// One WebSocket connection as its users see it. Sessions are made by WebSocketClient and
// shared between the I/O thread that delivers their events and any number of sending threads.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/websocket/CloseReason.h"

namespace platform::websocket {

class Session {
  public:
    virtual ~Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // A random identifier, unique per session, for log lines.
    virtual const std::string& getId() const = 0;
    // The URI the session is connected to, after any redirects.
    virtual const std::string& getRequestUri() const = 0;
    // Open until a close has begun (from either side) or the connection failed.
    virtual bool isOpen() const = 0;

    // One text frame; returns once it is written. Throws lang::IOException when the session
    // is not open or the write fails, and lang::IllegalStateException on the session's own
    // I/O thread, where waiting would never end.
    virtual void sendText(std::string text) = 0;
    // One binary frame, queued behind the frames before it; returns at once and its outcome is
    // not reported. Throws lang::IllegalStateException when the session is no longer open.
    virtual void sendBinary(std::vector<std::uint8_t> bytes) = 0;
    // Begins the closing handshake once the frames queued before it are written; the close
    // event follows when it completes. Off the session's own I/O thread it waits for the
    // handshake, at most CLOSE_WAIT, so that a process ending right after it has said goodbye;
    // lang::IOException when the close could not be written. Does nothing when a close has
    // already begun. Throws lang::IllegalArgumentException for a code that may not be sent or
    // a phrase over 123 bytes.
    virtual void close(const CloseReason& reason) = 0;
    static constexpr std::chrono::milliseconds CLOSE_WAIT{2000};

    // The session is closed when no frame has passed in either direction for this long; zero
    // means never. Setting it starts the count afresh.
    virtual void setMaxIdleTimeout(std::chrono::milliseconds timeout) = 0;
    virtual std::chrono::milliseconds getMaxIdleTimeout() const = 0;

  protected:
    Session() = default;
};

}  // namespace platform::websocket
