#include "platform/snmp/smi/Counter64.h"

#include "platform/lang/JavaHash.h"
#include "platform/snmp/smi/BerTags.h"
#include "platform/snmp/smi/BerWriter.h"

namespace platform::snmp::smi {

std::shared_ptr<const Counter64> Counter64::of(std::uint64_t value) {
    return std::make_shared<const Counter64>(value);
}

bool Counter64::equals(const Object& other) const {
    const Counter64* o = lang::sameClass(*this, other);
    return o && o->value_ == value_;
}

std::int32_t Counter64::hashCode() const {
    return lang::hashLong(static_cast<std::int64_t>(value_));
}

std::uint8_t Counter64::syntax() const noexcept {
    return ber::COUNTER64;
}

void Counter64::encodeBER(BerWriter& out) const {
    out.writeUnsigned(ber::COUNTER64, value_);
}

}  // namespace platform::snmp::smi
