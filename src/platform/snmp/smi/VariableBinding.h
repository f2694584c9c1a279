// One OID with its value, as in a PDU's variable-binding list. Two bindings are equal when
// their OIDs and values are equal.
#pragma once

#include <memory>
#include <string>

#include "platform/snmp/smi/OID.h"
#include "platform/snmp/smi/Variable.h"

namespace platform::snmp::smi {

class VariableBinding final : public lang::Object {
  public:
    // A binding with the NULL value, as requests carry.
    explicit VariableBinding(OID oid);
    // Throws NullPointerException for an absent variable.
    VariableBinding(OID oid, VariableRef variable);

    const OID& oid() const noexcept { return oid_; }
    const VariableRef& variable() const noexcept { return variable_; }

    std::string_view javaClassName() const noexcept override {
        return "org.snmp4j.smi.VariableBinding";
    }
    bool equals(const Object& other) const override;
    std::int32_t hashCode() const override;
    // "1.3.6.1.2.1.1.5.0 = name".
    std::string toString() const override;

    void encodeBER(BerWriter& out) const;
    // A SEQUENCE of OID and value; throws lang::IOException on malformed input.
    static VariableBinding decodeBER(BerReader& in);

  private:
    OID oid_;
    VariableRef variable_;
};

}  // namespace platform::snmp::smi
