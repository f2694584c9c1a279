// Where and how a request is sent: the peer's address, the SNMP version, the time-out of one
// transmission in milliseconds, the number of retransmissions, and the security parameters.
// Targets are cheap and made anew for every request.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/snmp/SnmpConstants.h"
#include "platform/snmp/UdpAddress.h"
#include "platform/snmp/smi/OctetString.h"

namespace platform::snmp {

class Target {
  public:
    virtual ~Target() = default;

    const UdpAddress& getAddress() const noexcept { return address_; }
    void setAddress(UdpAddress address) noexcept { address_ = address; }
    int getVersion() const noexcept { return version_; }
    void setVersion(int version) noexcept { version_ = version; }
    std::int64_t getTimeout() const noexcept { return timeoutMillis_; }
    void setTimeout(std::int64_t millis) noexcept { timeoutMillis_ = millis; }
    int getRetries() const noexcept { return retries_; }
    void setRetries(int retries) noexcept { retries_ = retries; }
    int getSecurityModel() const noexcept { return securityModel_; }
    void setSecurityModel(int model) noexcept { securityModel_ = model; }
    int getSecurityLevel() const noexcept { return securityLevel_; }
    void setSecurityLevel(int level) noexcept { securityLevel_ = level; }
    const smi::OctetString& getSecurityName() const noexcept { return securityName_; }
    void setSecurityName(smi::OctetString name) { securityName_ = std::move(name); }

    virtual std::unique_ptr<Target> clone() const = 0;
    virtual std::string toString() const;

  protected:
    Target() = default;
    Target(const Target&) = default;
    Target& operator=(const Target&) = default;

  private:
    UdpAddress address_;
    int version_ = SnmpConstants::VERSION_1;
    std::int64_t timeoutMillis_ = 1000;
    int retries_ = 0;
    int securityModel_ = 0;
    int securityLevel_ = SecurityLevel::NOAUTH_NOPRIV;
    smi::OctetString securityName_;
};

}  // namespace platform::snmp
