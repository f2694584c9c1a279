#include "platform/snmp/SnmpSettings.h"

namespace platform::snmp {

std::atomic<ReportSecurityLevelStrategy> SnmpSettings::reportSecurityLevelStrategy_{
    ReportSecurityLevelStrategy::STANDARD};

void SnmpSettings::setReportSecurityLevelStrategy(ReportSecurityLevelStrategy strategy) noexcept {
    reportSecurityLevelStrategy_.store(strategy, std::memory_order_relaxed);
}

ReportSecurityLevelStrategy SnmpSettings::getReportSecurityLevelStrategy() noexcept {
    return reportSecurityLevelStrategy_.load(std::memory_order_relaxed);
}

}  // namespace platform::snmp
