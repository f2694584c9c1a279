// Makes the dispatcher the connector uses: a new selector thread, already running, and a UDP
// socket on a free local port.
#pragma once

#include <memory>

#include "tavrel/tipsi/current/CommandDispatcher.h"
#include "tavrel/tipsi/current/MessageReceiver.h"

namespace tavrel::tipsi::current {

class CommandDispatcherFactory {
  public:
    // IOException when the selector or the socket cannot be opened.
    static std::shared_ptr<CommandDispatcher> get(std::shared_ptr<MessageReceiver> messageReceiver);
};

}  // namespace tavrel::tipsi::current
