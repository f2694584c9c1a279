// The transport security model (RFC 5591) as this engine registers it: its model number, the
// local engine ID and whether security names carry a transport prefix. The engine has no
// secure transport, so the model secures no message; it only completes the registry.
#pragma once

#include "platform/snmp/SecurityModel.h"
#include "platform/snmp/smi/OctetString.h"

namespace platform::snmp {

class TSM final : public SecurityModel {
  public:
    TSM(smi::OctetString localEngineID, bool useTransportPrefix)
        : localEngineID_(std::move(localEngineID)), useTransportPrefix_(useTransportPrefix) {}

    int getID() const noexcept override { return SECURITY_MODEL_TSM; }
    const smi::OctetString& getLocalEngineID() const noexcept { return localEngineID_; }
    // tsmUseTransportPrefix.
    bool isUseTransportPrefix() const noexcept { return useTransportPrefix_; }

  private:
    const smi::OctetString localEngineID_;
    const bool useTransportPrefix_;
};

}  // namespace platform::snmp
