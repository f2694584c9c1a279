// INTEGER: a 32-bit signed value.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/snmp/smi/Variable.h"

namespace platform::snmp::smi {

class Integer32 final : public Variable {
  public:
    explicit Integer32(std::int32_t value = 0) noexcept : value_(value) {}
    static std::shared_ptr<const Integer32> of(std::int32_t value);

    std::int32_t value() const noexcept { return value_; }

    std::string_view javaClassName() const noexcept override { return "org.snmp4j.smi.Integer32"; }
    bool equals(const Object& other) const override;
    std::int32_t hashCode() const override { return value_; }
    std::string toString() const override { return std::to_string(value_); }

    std::uint8_t syntax() const noexcept override;
    std::string_view syntaxName() const noexcept override { return "INTEGER"; }
    void encodeBER(BerWriter& out) const override;
    using Variable::encodeBER;

  private:
    std::int32_t value_;
};

}  // namespace platform::snmp::smi
