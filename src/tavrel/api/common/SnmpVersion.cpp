#include "tavrel/api/common/SnmpVersion.h"

namespace tavrel::api::common {

const std::vector<SnmpVersion::Ptr>& SnmpVersion::values() {
    // Never destroyed: worker threads may still read the constants while the process exits.
    static const auto* all = new std::vector<Ptr>{
        Ptr(new SnmpVersion("SNMP_V1", 0)), Ptr(new SnmpVersion("SNMP_V2C", 1)),
        Ptr(new SnmpVersion("SNMP_V2C_SINGLE_PDU", 2)), Ptr(new SnmpVersion("SNMP_V3", 3))};
    return *all;
}

const SnmpVersion::Ptr& SnmpVersion::SNMP_V1() {
    return values()[0];
}
const SnmpVersion::Ptr& SnmpVersion::SNMP_V2C() {
    return values()[1];
}
const SnmpVersion::Ptr& SnmpVersion::SNMP_V2C_SINGLE_PDU() {
    return values()[2];
}
const SnmpVersion::Ptr& SnmpVersion::SNMP_V3() {
    return values()[3];
}

SnmpVersion::Ptr SnmpVersion::valueOf(std::string_view name) {
    return platform::lang::enumValueOf(values(), name);
}

std::vector<SnmpVersion::Ptr> SnmpVersion::proposeVersion(const Ptr& configVersion) {
    if (configVersion) return {configVersion};
    return {SNMP_V2C(), SNMP_V2C_SINGLE_PDU(), SNMP_V1()};
}

}  // namespace tavrel::api::common
