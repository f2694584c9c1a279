// The SNMP protocol versions a device configuration can name, and the order in which a query
// tries them when none is configured.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lang/Enum.h"

namespace tavrel::api::common {

class SnmpVersion final : public platform::lang::EnumConstant {
  public:
    using Ptr = std::shared_ptr<const SnmpVersion>;
    static constexpr std::string_view JAVA_CLASS_NAME =
        "com.corvanta.tavrel.api.common.SnmpVersion";

    static const Ptr& SNMP_V1();
    static const Ptr& SNMP_V2C();
    // SNMPv2c asking for one variable per request, for devices that refuse larger PDUs.
    static const Ptr& SNMP_V2C_SINGLE_PDU();
    static const Ptr& SNMP_V3();

    // All constants in declaration order.
    static const std::vector<Ptr>& values();
    // The constant of that name, or nullptr.
    static Ptr valueOf(std::string_view name);

    // The versions a query tries, in order: only the configured one when there is one, else
    // SNMP_V2C, SNMP_V2C_SINGLE_PDU, SNMP_V1 (SNMP_V3 needs credentials, so it is never guessed).
    static std::vector<Ptr> proposeVersion(const Ptr& configVersion);

    std::string_view javaClassName() const noexcept override { return JAVA_CLASS_NAME; }

  private:
    SnmpVersion(std::string name, int ordinal) : EnumConstant(std::move(name), ordinal) {}
};

}  // namespace tavrel::api::common
