// What a WebSocket session tells its user: it opened, a whole message arrived, it closed.
// Events of one session come one at a time from its I/O thread, in order; a message handler
// that throws is logged and the session goes on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/websocket/CloseReason.h"
#include "platform/websocket/Session.h"

namespace platform::websocket {

class Endpoint {
  public:
    virtual ~Endpoint() = default;

    // Before the connect's result is handed out; messages follow only after it returns.
    virtual void onOpen(const std::shared_ptr<Session>& session) { (void)session; }
    virtual void onText(const std::shared_ptr<Session>& session, std::string message) = 0;
    virtual void onBinary(const std::shared_ptr<Session>& session,
                          std::vector<std::uint8_t> message) = 0;
    // Once per opened session, whatever ended it; no event follows.
    virtual void onClose(const std::shared_ptr<Session>& session, const CloseReason& reason) = 0;

  protected:
    Endpoint() = default;
};

}  // namespace platform::websocket
