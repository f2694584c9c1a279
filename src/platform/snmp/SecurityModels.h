// The process-wide registry of security models by model number. Message processing looks a
// model up here for every message it handles, so models are added once at start-up.
#pragma once

#include <map>
#include <memory>
#include <shared_mutex>

#include "platform/snmp/SecurityModel.h"

namespace platform::snmp {

class SecurityModels {
  public:
    static SecurityModels& getInstance();

    // Adds or replaces the model with the same number.
    void addSecurityModel(std::shared_ptr<SecurityModel> model);
    std::shared_ptr<SecurityModel> removeSecurityModel(int id);
    // nullptr when no model of that number is registered.
    std::shared_ptr<SecurityModel> getSecurityModel(int id) const;

  private:
    SecurityModels() = default;
    // Read for every SNMPv3 message by many threads; written at start-up.
    mutable std::shared_mutex mutex_;
    std::map<int, std::shared_ptr<SecurityModel>> models_;
};

}  // namespace platform::snmp
