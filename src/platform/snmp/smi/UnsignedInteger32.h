// An unsigned 32-bit value (SMIv2 Unsigned32, which shares Gauge32's tag) and the base of
// Counter32, Gauge32 and TimeTicks. Values of different subclasses are never equal.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/snmp/smi/Variable.h"

namespace platform::snmp::smi {

class UnsignedInteger32 : public Variable {
  public:
    explicit UnsignedInteger32(std::uint32_t value = 0) noexcept : value_(value) {}

    std::uint32_t value() const noexcept { return value_; }

    std::string_view javaClassName() const noexcept override {
        return "org.snmp4j.smi.UnsignedInteger32";
    }
    bool equals(const Object& other) const override;
    std::int32_t hashCode() const override { return static_cast<std::int32_t>(value_); }
    std::string toString() const override { return std::to_string(value_); }

    std::uint8_t syntax() const noexcept override;
    std::string_view syntaxName() const noexcept override { return "Gauge32"; }
    void encodeBER(BerWriter& out) const override;
    using Variable::encodeBER;

  private:
    std::uint32_t value_;
};

}  // namespace platform::snmp::smi
