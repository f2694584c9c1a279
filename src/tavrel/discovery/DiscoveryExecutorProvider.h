// The process's one scan engine, made on first use over the process's SNMP session provider,
// with the SNMPv1 and SNMPv3 address checkers.
#pragma once

#include <memory>

#include "tavrel/discovery/DiscoveryExecutor.h"

namespace tavrel::discovery {

class DiscoveryExecutorProvider final {
  public:
    DiscoveryExecutorProvider() = delete;

    // The same engine on every call, made once even when threads call first together; never
    // destroyed, since probes may run while the process exits.
    static const std::shared_ptr<DiscoveryExecutor>& get();
};

}  // namespace tavrel::discovery
