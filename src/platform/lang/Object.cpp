#include "platform/lang/Object.h"

#include <cstdio>

#include "platform/lang/Boxed.h"

namespace platform::lang {

std::int32_t identityHash(const void* object) {
    auto v = reinterpret_cast<std::uintptr_t>(object);
    v ^= v >> 33;
    v *= 0xff51afd7ed558ccdULL;
    v ^= v >> 33;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

std::int32_t Object::hashCode() const {
    return identityHash(this);
}

std::string Object::toString() const {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(hashCode()));
    return std::string(javaClassName()) + "@" + hex;
}

bool equals(const Ref& a, const Ref& b) {
    if (a == b) return true;
    if (!a || !b) return false;
    return a->equals(*b);
}

std::int32_t hashOf(const Ref& value) {
    return value ? value->hashCode() : 0;
}

std::string toString(const Ref& value) {
    return value ? value->toString() : "null";
}

bool deepEquals(const Ref& a, const Ref& b) {
    if (a == b) return true;
    if (!a || !b) return false;
    // Both array classes are final, so comparing type identities is exact and much cheaper
    // than a dynamic_cast on this hot path (map lookups with parameter keys).
    const Object& x = *a;
    const Object& y = *b;
    const std::type_info& type = typeid(x);
    if (type == typeid(ByteArray)) {
        return typeid(y) == type &&
               static_cast<const ByteArray&>(x).contentEquals(static_cast<const ByteArray&>(y));
    }
    if (type == typeid(IntArray)) {
        return typeid(y) == type &&
               static_cast<const IntArray&>(x).contentEquals(static_cast<const IntArray&>(y));
    }
    return x.equals(y);
}

std::int32_t deepHash(const Ref& value) {
    if (!value) return 0;
    const Object& object = *value;
    const std::type_info& type = typeid(object);
    if (type == typeid(ByteArray)) return static_cast<const ByteArray&>(object).contentHash();
    if (type == typeid(IntArray)) return static_cast<const IntArray&>(object).contentHash();
    return object.hashCode();
}

}  // namespace platform::lang
