#include "tavrel/api/common/ConfigParam.h"

#include "platform/lang/Cast.h"

namespace tavrel::api::common {

namespace lang = platform::lang;

ConfigParam::ConfigParam(std::string parameter) : Param(lang::String::of(std::move(parameter))) {}

ConfigParam::ConfigParam(std::shared_ptr<const lang::String> parameter)
    : Param(std::move(parameter)) {}

const std::vector<ConfigParam::Ptr>& ConfigParam::values() {
    // Never destroyed: worker threads may still read the constants while the process exits.
    static const auto* all = [] {
        auto* v = new std::vector<Ptr>;
        for (const char* name :
             {"SNMP_VERSION", "IP_ADDRESS", "HOSTNAME", "TIPSI_TIMEOUT", "SNMP_TIMEOUT",
              "SNMP_RETRIES", "SNMP_COMMUNITY", "SNMP_CONTEXT", "SNMP_CONTEXT_ENGINE_ID",
              "SNMP_SECURITY_NAME", "SNMP_SECURITY_LEVEL", "SNMP_AUTH_ALGORITHM",
              "SNMP_PRIV_ALGORITHM", "SNMP_AUTH_PASSWORD", "SNMP_PRIV_PASSWORD", "SNMP_ERROR",
              "IGNORE_NONRESPONDING"})
            v->push_back(std::make_shared<const ConfigParam>(std::string(name)));
        return v;
    }();
    return *all;
}

const ConfigParam::Ptr& ConfigParam::SNMP_VERSION() {
    return values()[0];
}
const ConfigParam::Ptr& ConfigParam::IP_ADDRESS() {
    return values()[1];
}
const ConfigParam::Ptr& ConfigParam::HOSTNAME() {
    return values()[2];
}
const ConfigParam::Ptr& ConfigParam::TIPSI_TIMEOUT() {
    return values()[3];
}
const ConfigParam::Ptr& ConfigParam::SNMP_TIMEOUT() {
    return values()[4];
}
const ConfigParam::Ptr& ConfigParam::SNMP_RETRIES() {
    return values()[5];
}
const ConfigParam::Ptr& ConfigParam::SNMP_COMMUNITY() {
    return values()[6];
}
const ConfigParam::Ptr& ConfigParam::SNMP_CONTEXT() {
    return values()[7];
}
const ConfigParam::Ptr& ConfigParam::SNMP_CONTEXT_ENGINE_ID() {
    return values()[8];
}
const ConfigParam::Ptr& ConfigParam::SNMP_SECURITY_NAME() {
    return values()[9];
}
const ConfigParam::Ptr& ConfigParam::SNMP_SECURITY_LEVEL() {
    return values()[10];
}
const ConfigParam::Ptr& ConfigParam::SNMP_AUTH_ALGORITHM() {
    return values()[11];
}
const ConfigParam::Ptr& ConfigParam::SNMP_PRIV_ALGORITHM() {
    return values()[12];
}
const ConfigParam::Ptr& ConfigParam::SNMP_AUTH_PASSWORD() {
    return values()[13];
}
const ConfigParam::Ptr& ConfigParam::SNMP_PRIV_PASSWORD() {
    return values()[14];
}
const ConfigParam::Ptr& ConfigParam::SNMP_ERROR() {
    return values()[15];
}
const ConfigParam::Ptr& ConfigParam::IGNORE_NONRESPONDING() {
    return values()[16];
}

std::shared_ptr<const lang::String> ConfigParam::getName() const {
    // Only the constructors set the key, and both store text.
    return std::static_pointer_cast<const lang::String>(getParameter());
}

std::string ConfigParam::toString() const {
    return "ConfigParam." + lang::toString(getParameter());
}

}  // namespace tavrel::api::common
