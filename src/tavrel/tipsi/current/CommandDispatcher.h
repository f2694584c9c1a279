// Sends TIPSI commands to printers and hands their answers to a MessageReceiver. There is no
// retransmission and no time-out inside: the caller decides how long to wait, and ends the
// answer's collection when it stops waiting.
#pragma once

#include <cstdint>
#include <memory>

#include "tavrel/api/common/tipsi/message/Message.h"
#include "tavrel/tipsi/current/address/NpapTipsiCommandId.h"
#include "tavrel/tipsi/current/address/NpapTipsiInetAddress.h"
#include "tavrel/tipsi/util/Registration.h"

namespace tavrel::tipsi::current {

// A command on its way: its identity, and the handle that ends the collection of its answer.
struct DispatchedCommand {
    address::NpapTipsiCommandId commandId;
    std::shared_ptr<util::Registration> collection;
};

class CommandDispatcher {
  public:
    virtual ~CommandDispatcher() = default;

    // Stops the selector thread; the socket stays open.
    virtual void shutdown() = 0;
    // Queues the command's datagrams and starts collecting its answer. `timeout` is the
    // caller's and is not used here. ClosedChannelException when the socket has been closed,
    // ClosedSelectorException once the selector thread has ended.
    virtual DispatchedCommand dispatchCommand(const address::NpapTipsiInetAddress& destination,
                                              const api::common::tipsi::message::Message& command,
                                              std::int64_t timeout) = 0;
    // Whether its selector thread runs and its socket is open.
    virtual bool isOperational() const = 0;
    // Closes the socket; for a dispatcher that is being replaced, once its thread has ended.
    virtual void closeChannel() = 0;

  protected:
    CommandDispatcher() = default;
};

}  // namespace tavrel::tipsi::current
