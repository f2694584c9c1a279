#include "platform/snmp/smi/IpAddress.h"

#include "platform/lang/Exceptions.h"
#include "platform/snmp/smi/BerTags.h"
#include "platform/snmp/smi/BerWriter.h"

namespace platform::snmp::smi {

std::shared_ptr<const IpAddress> IpAddress::parse(std::string_view text) {
    std::array<std::uint8_t, 4> value{};
    std::size_t pos = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        if (i > 0) {
            if (pos >= text.size() || text[pos] != '.') break;
            ++pos;
        }
        unsigned number = 0;
        std::size_t digits = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 4) {
            number = number * 10 + static_cast<unsigned>(text[pos++] - '0');
            ++digits;
        }
        if (digits == 0 || digits > 3 || number > 255) {
            throw lang::IllegalArgumentException("Invalid IPv4 address: " + std::string(text));
        }
        value[i] = static_cast<std::uint8_t>(number);
        if (i == 3 && pos == text.size()) return std::make_shared<const IpAddress>(value);
    }
    throw lang::IllegalArgumentException("Invalid IPv4 address: " + std::string(text));
}

bool IpAddress::equals(const Object& other) const {
    const IpAddress* o = lang::sameClass(*this, other);
    return o && o->value_ == value_;
}

std::int32_t IpAddress::hashCode() const {
    return static_cast<std::int32_t>(std::uint32_t{value_[0]} << 24 |
                                     std::uint32_t{value_[1]} << 16 |
                                     std::uint32_t{value_[2]} << 8 | value_[3]);
}

std::string IpAddress::toString() const {
    return std::to_string(value_[0]) + '.' + std::to_string(value_[1]) + '.' +
           std::to_string(value_[2]) + '.' + std::to_string(value_[3]);
}

std::uint8_t IpAddress::syntax() const noexcept {
    return ber::IP_ADDRESS;
}

void IpAddress::encodeBER(BerWriter& out) const {
    out.writePrimitive(ber::IP_ADDRESS, value_);
}

}  // namespace platform::snmp::smi
