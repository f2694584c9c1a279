#include "platform/snmp/smi/UnsignedInteger32.h"

#include "platform/snmp/smi/BerTags.h"
#include "platform/snmp/smi/BerWriter.h"

namespace platform::snmp::smi {

bool UnsignedInteger32::equals(const Object& other) const {
    const UnsignedInteger32* o = lang::sameClass(*this, other);
    return o && o->value_ == value_;
}

std::uint8_t UnsignedInteger32::syntax() const noexcept {
    return ber::GAUGE32;
}

void UnsignedInteger32::encodeBER(BerWriter& out) const {
    out.writeUnsigned(syntax(), value_);
}

}  // namespace platform::snmp::smi
