// IpAddress: an IPv4 address in four octets, printed "a.b.c.d".
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/snmp/smi/Variable.h"

namespace platform::snmp::smi {

class IpAddress final : public Variable {
  public:
    IpAddress() noexcept = default;
    explicit IpAddress(std::array<std::uint8_t, 4> value) noexcept : value_(value) {}
    // Dotted-quad text; throws IllegalArgumentException for anything else.
    static std::shared_ptr<const IpAddress> parse(std::string_view text);

    const std::array<std::uint8_t, 4>& value() const noexcept { return value_; }

    std::string_view javaClassName() const noexcept override { return "org.snmp4j.smi.IpAddress"; }
    bool equals(const Object& other) const override;
    std::int32_t hashCode() const override;
    std::string toString() const override;

    std::uint8_t syntax() const noexcept override;
    std::string_view syntaxName() const noexcept override { return "IpAddress"; }
    void encodeBER(BerWriter& out) const override;
    using Variable::encodeBER;

  private:
    std::array<std::uint8_t, 4> value_{};
};

}  // namespace platform::snmp::smi
