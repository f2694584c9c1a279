// The transport security model (RFC 5591) as this engine registers it: its model number, the
// local engine ID and whether security names carry a transport prefix. The engine has no
// secure transport, so the model secures no message; it only completes the registry.
#pragma once

#include "platform/snmp/smi/OctetString.h"

namespace platform::snmp::security {

class TSM {
  public:
    static constexpr int SECURITY_MODEL_TSM = 4;

    TSM(smi::OctetString localEngineID, bool useTransportPrefix)
        : localEngineID_(std::move(localEngineID)), useTransportPrefix_(useTransportPrefix) {}

    int getID() const noexcept { return SECURITY_MODEL_TSM; }
    const smi::OctetString& getLocalEngineID() const noexcept { return localEngineID_; }
    // tsmUseTransportPrefix.
    bool isUseTransportPrefix() const noexcept { return useTransportPrefix_; }

  private:
    const smi::OctetString localEngineID_;
    const bool useTransportPrefix_;
};

}  // namespace platform::snmp::security
