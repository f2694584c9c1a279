#include "platform/snmp/smi/Integer32.h"

#include "platform/snmp/smi/BerTags.h"
#include "platform/snmp/smi/BerWriter.h"

namespace platform::snmp::smi {

std::shared_ptr<const Integer32> Integer32::of(std::int32_t value) {
    return std::make_shared<const Integer32>(value);
}

bool Integer32::equals(const Object& other) const {
    const Integer32* o = lang::sameClass(*this, other);
    return o && o->value_ == value_;
}

std::uint8_t Integer32::syntax() const noexcept {
    return ber::INTEGER;
}

void Integer32::encodeBER(BerWriter& out) const {
    out.writeSigned(ber::INTEGER, value_);
}

}  // namespace platform::snmp::smi
