// A counter that wraps at 2^32 (Counter32).
#pragma once

#include <memory>

#include "platform/snmp/smi/UnsignedInteger32.h"

namespace platform::snmp::smi {

class Counter32 final : public UnsignedInteger32 {
  public:
    using UnsignedInteger32::UnsignedInteger32;
    static std::shared_ptr<const Counter32> of(std::uint32_t value) {
        return std::make_shared<const Counter32>(value);
    }

    std::string_view javaClassName() const noexcept override { return "org.snmp4j.smi.Counter32"; }
    std::uint8_t syntax() const noexcept override { return 0x41; }
    std::string_view syntaxName() const noexcept override { return "Counter32"; }
};

}  // namespace platform::snmp::smi
