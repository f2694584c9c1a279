// Where a dispatcher hands every completed answer: the answer and the identity of the command
// it answers (the source's address, printer number and transaction id).
#pragma once

#include <memory>

#include "tavrel/api/common/tipsi/message/Message.h"
#include "tavrel/tipsi/current/address/NpapTipsiCommandId.h"

namespace tavrel::tipsi::current {

class MessageReceiver {
  public:
    virtual ~MessageReceiver() = default;
    // Called on the dispatcher's selector thread.
    virtual void receiveResponse(
        std::shared_ptr<const api::common::tipsi::message::Message> message,
        const address::NpapTipsiCommandId& commandId) = 0;
    virtual void handleTimeout(const address::NpapTipsiCommandId& commandId) = 0;

  protected:
    MessageReceiver() = default;
};

}  // namespace tavrel::tipsi::current
