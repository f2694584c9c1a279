// The send-and-judge step the two address checkers share: one GET through the shared session
// with no retry, found when an answer without error status came back from the probed IP
// address (its port does not matter).
#pragma once

#include <cstdint>

#include "platform/lang/Collections.h"
#include "platform/logging/Logger.h"
#include "platform/selector/IpAddress.h"
#include "platform/snmp/PDU.h"
#include "platform/snmp/ResponseEvent.h"
#include "tavrel/api/common/Param.h"
#include "tavrel/api/common/SnmpVersion.h"
#include "tavrel/snmp/provider/SnmpProvider.h"

namespace tavrel::discovery {

class SnmpProbe final {
  public:
    SnmpProbe() = delete;

    // Adds the GET of `queryParam`'s OID to `pdu`, sends it to port 161 of `address` with the
    // target `createTarget` makes for `version`, and judges the answer. An I/O failure (an
    // address the transport cannot reach included) is logged WARNING "IOException during
    // address check" on `logger` and answers false. A parameter without OID throws
    // NullPointerException, one with another key ClassCastException; the provider's failures
    // pass.
    static bool check(snmp::provider::SnmpProvider& provider,
                      const platform::selector::IpAddress& address,
                      const api::common::SnmpVersion::Ptr& version, std::int64_t timeout,
                      platform::snmp::PDU& pdu, const api::common::Param::Ptr& queryParam,
                      const platform::lang::Map& config, const platform::logging::Logger& logger);

    // The answer's sender is the probed IP address, whatever its port.
    static bool isResponseFromRequestedAddress(
        const platform::snmp::ResponseEvent& response,
        const snmp::provider::SnmpProvider::InetAddress& requestedAddress);
};

}  // namespace tavrel::discovery
