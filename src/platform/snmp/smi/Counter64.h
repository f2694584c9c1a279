// A counter that wraps at 2^64 (Counter64, SNMPv2 only).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/snmp/smi/Variable.h"

namespace platform::snmp::smi {

class Counter64 final : public Variable {
  public:
    explicit Counter64(std::uint64_t value = 0) noexcept : value_(value) {}
    static std::shared_ptr<const Counter64> of(std::uint64_t value);

    std::uint64_t value() const noexcept { return value_; }

    std::string_view javaClassName() const noexcept override { return "org.snmp4j.smi.Counter64"; }
    bool equals(const Object& other) const override;
    std::int32_t hashCode() const override;
    std::string toString() const override { return std::to_string(value_); }

    std::uint8_t syntax() const noexcept override;
    std::string_view syntaxName() const noexcept override { return "Counter64"; }
    void encodeBER(BerWriter& out) const override;
    using Variable::encodeBER;

  private:
    std::uint64_t value_;
};

}  // namespace platform::snmp::smi
