// Opaque: an arbitrary BER value wrapped as bytes; always printed in hex.
#pragma once

#include <memory>
#include <string>

#include "platform/snmp/smi/OctetString.h"

namespace platform::snmp::smi {

class Opaque final : public OctetString {
  public:
    using OctetString::OctetString;
    static std::shared_ptr<const Opaque> of(std::vector<std::uint8_t> value) {
        return std::make_shared<const Opaque>(std::move(value));
    }

    std::string_view javaClassName() const noexcept override { return "org.snmp4j.smi.Opaque"; }
    std::string toString() const override { return toHexString(); }
    std::uint8_t syntax() const noexcept override { return 0x44; }
    std::string_view syntaxName() const noexcept override { return "OPAQUE"; }
};

}  // namespace platform::snmp::smi
