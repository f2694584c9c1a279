// A link of the dispatcher's ordered responder chain. It runs on the transport's receive thread
// for every incoming PDU until one responder marks the event processed; one that only looks
// leaves the mark alone. It must return quickly and never wait for SNMP answers itself.
#pragma once

#include "platform/snmp/CommandResponderEvent.h"

namespace platform::snmp {

class CommandResponder {
  public:
    virtual ~CommandResponder() = default;
    virtual void processPdu(CommandResponderEvent& event) = 0;
};

}  // namespace platform::snmp
