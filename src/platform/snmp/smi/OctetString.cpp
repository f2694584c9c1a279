#include "platform/snmp/smi/OctetString.h"

#include "platform/lang/JavaHash.h"
#include "platform/snmp/smi/BerTags.h"
#include "platform/snmp/smi/BerWriter.h"

namespace platform::snmp::smi {

std::shared_ptr<const OctetString> OctetString::fromString(std::string_view text) {
    return std::make_shared<const OctetString>(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

std::shared_ptr<const OctetString> OctetString::of(std::vector<std::uint8_t> value) {
    return std::make_shared<const OctetString>(std::move(value));
}

bool OctetString::isPrintable() const noexcept {
    for (std::uint8_t b : value_) {
        if ((b < 0x20 || b > 0x7E) && b != '\t' && b != '\n' && b != '\r') return false;
    }
    return true;
}

std::string OctetString::toHexString(char separator) const {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(value_.size() * 3);
    for (std::size_t i = 0; i < value_.size(); ++i) {
        if (i) out.push_back(separator);
        out.push_back(digits[value_[i] >> 4]);
        out.push_back(digits[value_[i] & 0xF]);
    }
    return out;
}

bool OctetString::equals(const Object& other) const {
    const OctetString* o = lang::sameClass(*this, other);
    return o && o->value_ == value_;
}

std::int32_t OctetString::hashCode() const {
    lang::HashBuilder h(0);
    for (std::uint8_t b : value_) h.add(static_cast<std::int8_t>(b));
    return h.get();
}

std::string OctetString::toString() const {
    return isPrintable() ? std::string(asChars()) : toHexString();
}

std::uint8_t OctetString::syntax() const noexcept {
    return ber::OCTET_STRING;
}

void OctetString::encodeBER(BerWriter& out) const {
    out.writePrimitive(syntax(), value_);
}

}  // namespace platform::snmp::smi
