// Receives the REPORT PDUs that one device sends while the listener is registered with the
// session provider. Called on the SNMP engine's receive thread, which also delivers every
// answer: an implementation returns at once and never waits for SNMP itself.
#pragma once

#include "platform/snmp/PDU.h"
#include "platform/snmp/UdpAddress.h"

namespace tavrel::snmp::listener {

class ReportListener {
  public:
    virtual ~ReportListener() = default;

    // `address` is where the REPORT came from; `pdu` is the REPORT as the engine decoded it.
    virtual void onReportPDU(const platform::snmp::UdpAddress& address,
                             const platform::snmp::PDU& pdu) = 0;

  protected:
    ReportListener() = default;
};

}  // namespace tavrel::snmp::listener
