// An SNMP object identifier: a sequence of 32-bit unsigned sub-identifiers, ordered
// lexicographically, printed dotted ("1.3.6.1") and parsed from dotted decimal with an
// optional leading dot.
#pragma once

#include <compare>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/snmp/smi/Variable.h"

namespace platform::snmp::smi {

class OID final : public Variable {
  public:
    OID() = default;
    explicit OID(std::vector<std::uint32_t> value) : value_(std::move(value)) {}
    OID(std::initializer_list<std::uint32_t> value) : value_(value) {}
    explicit OID(std::span<const std::uint32_t> value) : value_(value.begin(), value.end()) {}
    OID(const OID&) = default;
    OID(OID&&) noexcept = default;
    OID& operator=(const OID&) = default;
    OID& operator=(OID&&) noexcept = default;

    // Dotted decimal, leading dot accepted; "" and "." give the empty OID. Throws
    // ParseException for an empty or out-of-range sub-identifier and NumberFormatException for
    // one that is not a decimal number.
    static OID parse(std::string_view text);
    static std::shared_ptr<const OID> of(std::initializer_list<std::uint32_t> value);

    const std::vector<std::uint32_t>& value() const noexcept { return value_; }
    std::size_t size() const noexcept { return value_.size(); }
    bool empty() const noexcept { return value_.empty(); }
    std::uint32_t operator[](std::size_t i) const noexcept { return value_[i]; }
    // Throws IndexOutOfBoundsException outside the OID.
    std::uint32_t get(std::size_t i) const;

    // True when this OID begins with all of `prefix`'s sub-identifiers.
    bool startsWith(const OID& prefix) const noexcept;
    // A new OID: these sub-identifiers followed by the suffix's.
    OID append(const OID& suffix) const;
    OID append(std::span<const std::uint32_t> suffix) const;
    OID append(std::uint32_t subIdentifier) const;
    // A new OID of the sub-identifiers [begin, end); throws IndexOutOfBoundsException when the
    // range leaves the OID.
    OID sub(std::size_t begin, std::size_t end) const;

    std::strong_ordering operator<=>(const OID& other) const noexcept {
        return value_ <=> other.value_;
    }
    bool operator==(const OID& other) const noexcept { return value_ == other.value_; }

    std::string_view javaClassName() const noexcept override { return "org.snmp4j.smi.OID"; }
    bool equals(const Object& other) const override;
    std::int32_t hashCode() const override;
    std::string toString() const override;

    std::uint8_t syntax() const noexcept override;
    std::string_view syntaxName() const noexcept override { return "OID"; }
    void encodeBER(BerWriter& out) const override;
    using Variable::encodeBER;
    // The contents of an OBJECT IDENTIFIER (without tag and length).
    static OID decodeContents(std::span<const std::uint8_t> contents);

  private:
    std::vector<std::uint32_t> value_;
};

using OIDRef = std::shared_ptr<const OID>;

}  // namespace platform::snmp::smi
