// The scan engine: one probe per address, handed to the caller's pool and paced by the
// request's interval, with the probes in flight capped across all scans of this engine. A
// scan's only shared state is its counter of finished probes; the probe that finishes as
// number `count` reports the end.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/lang/Executor.h"
#include "tavrel/api/common/SnmpVersion.h"
#include "tavrel/api/common/discovery/NameResolver.h"
#include "tavrel/discovery/AddressChecker.h"
#include "tavrel/discovery/DiscoveryExecutor.h"
#include "tavrel/discovery/InternalDiscoveryRequest.h"
#include "tavrel/discovery/ProbeSlots.h"

namespace tavrel::discovery {

class DiscoveryExecutorImpl final : public DiscoveryExecutor {
  public:
    static constexpr std::string_view LOGGER_NAME =
        "com.corvanta.tavrel.discovery.DiscoveryExecutorImpl";
    // Probes in flight at once, across every scan of the engine.
    static constexpr std::size_t MAX_PROBES_IN_FLIGHT = 1024;

    // The probe per SNMP version; a version without checker probes with SNMP_V1's.
    using Checkers = std::vector<
        std::pair<api::common::SnmpVersion::Ptr, std::shared_ptr<const AddressChecker>>>;

    // Throws IllegalArgumentException when `checkers` has none for SNMP_V1. Address texts
    // that are names resolve through `resolver`. A probe slot given back is handed out again
    // after `slotReuseGrace` (see ProbeSlots).
    explicit DiscoveryExecutorImpl(
        Checkers checkers,
        api::common::discovery::NameResolver::Ptr resolver =
            api::common::discovery::NameResolver::system(),
        std::size_t maxProbesInFlight = MAX_PROBES_IN_FLIGHT,
        std::chrono::milliseconds slotReuseGrace = ProbeSlots::DEFAULT_REUSE_GRACE);

    // For every address of every range, in order: wait for a free probe slot, hand one probe
    // to `executor`, then pause until `interval` ms after the previous submission (or after
    // the wait for a slot, so that no burst follows it). Each probe resolves its address,
    // runs the checker, reports a found device, counts itself finished and reports progress,
    // and the end when it is number `count`. A refused submission is logged at FINE and ends
    // the loop; the remaining addresses are not probed.
    void perform(const std::shared_ptr<platform::lang::Executor>& executor,
                 const InternalDiscoveryRequest::Ptr& request) override;

    // The checker that probes for a configuration: SNMP_VERSION's, else SNMP_V1's.
    const std::shared_ptr<const AddressChecker>& checkerFor(
        const platform::lang::Map& config) const;
    const ProbeSlots& probeSlots() const noexcept { return *slots_; }

  private:
    const Checkers checkers_;
    const api::common::discovery::NameResolver::Ptr resolver_;
    const std::shared_ptr<ProbeSlots> slots_;
};

}  // namespace tavrel::discovery
