// Hundredths of a second since some epoch, printed as "[N days, ]H:MM:SS.cc".
#pragma once

#include <memory>
#include <string>

#include "platform/snmp/smi/UnsignedInteger32.h"

namespace platform::snmp::smi {

class TimeTicks final : public UnsignedInteger32 {
  public:
    using UnsignedInteger32::UnsignedInteger32;
    static std::shared_ptr<const TimeTicks> of(std::uint32_t value) {
        return std::make_shared<const TimeTicks>(value);
    }

    std::string_view javaClassName() const noexcept override { return "org.snmp4j.smi.TimeTicks"; }
    std::string toString() const override;
    std::uint8_t syntax() const noexcept override { return 0x43; }
    std::string_view syntaxName() const noexcept override { return "Timeticks"; }
};

}  // namespace platform::snmp::smi
