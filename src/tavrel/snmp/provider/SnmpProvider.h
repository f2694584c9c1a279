// The process-wide SNMP session provider: the one session shared by every SNMP request of the
// agent, per-device targets built from a device configuration, REPORT listeners per device,
// and the shutdown of the shared transport.
//
//     SnmpProvider& provider = SnmpProviderImpl::get();
//     auto registration = provider.registerListener(ip, listener);  // REPORTs of that device
//     platform::snmp::Snmp& snmp = provider.getSnmp();
//     auto target = provider.createTarget(snmp, ip, version, timeoutMillis, retries, *config);
//     platform::snmp::ResponseEvent answer = snmp.send(pdu, *target);
//     registration->cancel();
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "platform/lang/Collections.h"
#include "platform/snmp/Snmp.h"
#include "platform/snmp/Target.h"
#include "tavrel/api/common/SnmpVersion.h"
#include "tavrel/snmp/listener/Registration.h"
#include "tavrel/snmp/listener/ReportListener.h"

namespace tavrel::snmp::provider {

class SnmpProvider {
  public:
    // A device's IPv4 address, the only family the SNMP transport speaks.
    using InetAddress = std::array<std::uint8_t, 4>;

    // Request time-out in ms and retransmissions when the configuration sets none.
    static constexpr std::int64_t DEFAULT_TIMEOUT = 2000;
    static constexpr std::int32_t DEFAULT_RETRIES = 1;

    virtual ~SnmpProvider() = default;

    // The listener receives the REPORT PDUs that the device at `address` sends from port 161,
    // until the registration is cancelled. A listener registered twice for one device is held
    // once.
    virtual std::unique_ptr<listener::Registration> registerListener(
        const InetAddress& address, std::shared_ptr<listener::ReportListener> listener) = 0;
    // Closes the shared transport; every request fails with an input/output error from then
    // on. Closing again changes nothing.
    virtual void shutdown() = 0;
    // The shared session, made on the first call. Throws lang::IOException when the provider
    // has no transport (its socket could not be made).
    virtual platform::snmp::Snmp& getSnmp() = 0;
    // The target of one request to port 161 of `ip`: a community target for SNMP_V1, SNMP_V2C
    // and SNMP_V2C_SINGLE_PDU, a USM user target for SNMP_V3 (whose user it adds to the USM
    // user table). `snmpVersion` is required. Throws lang::ClassCastException for a setting of
    // the wrong type and lang::IllegalArgumentException for a user the USM refuses.
    virtual std::unique_ptr<platform::snmp::Target> createTarget(
        platform::snmp::Snmp& snmp, const InetAddress& ip,
        const api::common::SnmpVersion::Ptr& snmpVersion, std::int64_t snmpTimeoutMilis,
        std::int32_t retries, const platform::lang::Map& config) = 0;

  protected:
    SnmpProvider() = default;
};

}  // namespace tavrel::snmp::provider
