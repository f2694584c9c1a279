// A non-negative value that may rise and fall (Gauge32).
#pragma once

#include <memory>

#include "platform/snmp/smi/UnsignedInteger32.h"

namespace platform::snmp::smi {

class Gauge32 final : public UnsignedInteger32 {
  public:
    using UnsignedInteger32::UnsignedInteger32;
    static std::shared_ptr<const Gauge32> of(std::uint32_t value) {
        return std::make_shared<const Gauge32>(value);
    }

    std::string_view javaClassName() const noexcept override { return "org.snmp4j.smi.Gauge32"; }
    std::uint8_t syntax() const noexcept override { return 0x42; }
    std::string_view syntaxName() const noexcept override { return "Gauge32"; }
};

}  // namespace platform::snmp::smi
