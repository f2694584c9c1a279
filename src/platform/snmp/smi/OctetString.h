// OCTET STRING (also carrying BITS): raw bytes, printed as text when every byte is printable
// ASCII and as colon-separated hex ("0a:1b") otherwise.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/snmp/smi/Variable.h"

namespace platform::snmp::smi {

class OctetString : public Variable {
  public:
    OctetString() = default;
    explicit OctetString(std::vector<std::uint8_t> value) : value_(std::move(value)) {}
    explicit OctetString(std::span<const std::uint8_t> value)
        : value_(value.begin(), value.end()) {}
    // The bytes of the text as they are.
    static std::shared_ptr<const OctetString> fromString(std::string_view text);
    static std::shared_ptr<const OctetString> of(std::vector<std::uint8_t> value);

    const std::vector<std::uint8_t>& value() const noexcept { return value_; }
    std::size_t size() const noexcept { return value_.size(); }
    std::string_view asChars() const noexcept {
        return {reinterpret_cast<const char*>(value_.data()), value_.size()};
    }
    // Printable ASCII, tab, CR and LF only.
    bool isPrintable() const noexcept;
    // Lower-case hex digit pairs joined by the separator.
    std::string toHexString(char separator = ':') const;

    std::string_view javaClassName() const noexcept override {
        return "org.snmp4j.smi.OctetString";
    }
    bool equals(const Object& other) const override;
    std::int32_t hashCode() const override;
    std::string toString() const override;

    std::uint8_t syntax() const noexcept override;
    std::string_view syntaxName() const noexcept override { return "STRING"; }
    void encodeBER(BerWriter& out) const override;
    using Variable::encodeBER;

  private:
    std::vector<std::uint8_t> value_;
};

}  // namespace platform::snmp::smi
