// Engine-wide settings that every session shares.
#pragma once

#include <atomic>

namespace platform::snmp {

// Which security level the SNMPv3 processing uses for REPORT PDUs, and accepts on REPORTs
// that answer its requests, when the request's own level cannot be used (RFC 3412 7.1.3a).
enum class ReportSecurityLevelStrategy {
    // The request's level, as RFC 3412 prescribes.
    STANDARD,
    // noAuthNoPriv when the request's level cannot be used (an unknown user, a wrong digest).
    NO_AUTH_NO_PRIV_IF_NEEDED,
    // Never noAuthNoPriv for a request made at a higher level.
    NEVER_NO_AUTH_NO_PRIV,
};

class SnmpSettings {
  public:
    static void setReportSecurityLevelStrategy(ReportSecurityLevelStrategy strategy) noexcept;
    static ReportSecurityLevelStrategy getReportSecurityLevelStrategy() noexcept;

  private:
    static std::atomic<ReportSecurityLevelStrategy> reportSecurityLevelStrategy_;
};

}  // namespace platform::snmp
