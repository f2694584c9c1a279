// The one SNMP session provider of the process (get()). It owns the UDP transport with its
// receive thread, the session over it, and the USM and TSM it registers with the engine. It
// sits ahead of the session in the dispatcher's responder chain, so that it sees every REPORT
// before the request that provoked it returns: it hands the REPORT to the listeners of the
// sending device and, for a wrong-digest REPORT, drops the USM users localized for the
// reporting engine so that their keys are made anew from the latest configuration.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

#include "platform/snmp/TSM.h"
#include "platform/snmp/TransportMapping.h"
#include "platform/snmp/USM.h"
#include "platform/snmp/UdpAddress.h"
#include "tavrel/snmp/provider/SnmpProvider.h"

namespace tavrel::snmp::provider {

class SnmpProviderImpl final : public SnmpProvider {
  public:
    static constexpr std::string_view LOGGER_NAME =
        "com.corvanta.tavrel.snmp.provider.SnmpProviderImpl";
    // The device port of every target and every listener key.
    static constexpr std::uint16_t DEFAULT_SNMP_PORT = 161;

    // The process's instance, made on the first call and never destroyed.
    static SnmpProvider& get();

    // A provider with a transport of its own on 0.0.0.0 and an ephemeral port, listening at
    // once, and a USM and a TSM of a new local engine ID registered with the engine (replacing
    // those of an earlier provider). The process uses get(); tests make their own. A socket
    // that cannot be made is logged, and the provider then stays without transport and
    // without security models.
    SnmpProviderImpl();
    // Closes the transport (joining its receive thread) before anything else goes.
    ~SnmpProviderImpl() override;
    SnmpProviderImpl(const SnmpProviderImpl&) = delete;
    SnmpProviderImpl& operator=(const SnmpProviderImpl&) = delete;

    std::unique_ptr<listener::Registration> registerListener(
        const InetAddress& address, std::shared_ptr<listener::ReportListener> listener) override;
    void shutdown() override;
    platform::snmp::Snmp& getSnmp() override;
    std::unique_ptr<platform::snmp::Target> createTarget(
        platform::snmp::Snmp& snmp, const InetAddress& ip,
        const api::common::SnmpVersion::Ptr& snmpVersion, std::int64_t snmpTimeoutMilis,
        std::int32_t retries, const platform::lang::Map& config) override;

    // How many listeners are registered for the device at `address`.
    std::size_t getListenerCount(const InetAddress& address) const;
    // The local address of the transport; nullopt without one.
    std::optional<platform::snmp::UdpAddress> getListenAddress() const;
    // The USM that SNMPv3 requests use: the one registered with the engine. nullptr when none
    // is.
    static std::shared_ptr<platform::snmp::USM> getUSM();

    class ReportListeners;
    class ReportResponder;

  private:
    static std::unique_ptr<platform::snmp::Target> createTarget(
        platform::snmp::Snmp& snmp, const platform::snmp::UdpAddress& address,
        const api::common::SnmpVersion::Ptr& snmpVersion, std::int64_t snmpTimeoutMilis,
        std::int32_t retries, const platform::lang::Map& config);
    static std::unique_ptr<platform::snmp::Target> initializeTarget(
        platform::snmp::Snmp& snmp, const api::common::SnmpVersion::Ptr& version,
        const platform::lang::Map& config);
    static std::unique_ptr<platform::snmp::Target> initializeUserTarget(
        platform::snmp::Snmp& snmp, const platform::lang::Map& config);
    static std::unique_ptr<platform::snmp::Target> initializeCommunityTarget(
        const api::common::SnmpVersion::Ptr& snmpVersion, const platform::lang::Map& config);

    const std::shared_ptr<ReportListeners> reportListeners_;
    std::shared_ptr<platform::snmp::TransportMapping> transportMapping_;
    std::shared_ptr<ReportResponder> reportResponder_;
    std::shared_ptr<platform::snmp::USM> usm_;
    std::shared_ptr<platform::snmp::TSM> tsm_;
    // Set once under mutex_, after the responders are in order; read without the lock.
    std::atomic<platform::snmp::Snmp*> snmp_{nullptr};
    std::unique_ptr<platform::snmp::Snmp> session_;
    std::mutex mutex_;  // the instance's lock: making the session; taken alone
};

}  // namespace tavrel::snmp::provider
