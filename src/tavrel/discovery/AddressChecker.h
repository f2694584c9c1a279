// One probe of one address: an SNMP GET of the probe OID with no retry. The engine picks the
// checker by the configured SNMP version.
#pragma once

#include <cstdint>

#include "platform/lang/Collections.h"
#include "platform/selector/IpAddress.h"
#include "tavrel/api/common/Param.h"

namespace tavrel::discovery {

class AddressChecker {
  public:
    virtual ~AddressChecker() = default;

    // True when the device at `address` answered the GET of `queryParam`'s OID within
    // `timeout` ms, without error status and from the probed IP address. Runs on the probe's
    // thread and blocks for about the time-out at most. An I/O failure is logged and answers
    // false; other failures (a parameter without OID, a bad configuration) are thrown.
    virtual bool check(const platform::selector::IpAddress& address, std::int64_t timeout,
                       const api::common::Param::Ptr& queryParam,
                       const platform::lang::Map& config) const = 0;

  protected:
    AddressChecker() = default;
};

}  // namespace tavrel::discovery
