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
    if (auto* x = dynamic_cast<const ByteArray*>(a.get())) {
        auto* y = dynamic_cast<const ByteArray*>(b.get());
        return y && x->contentEquals(*y);
    }
    if (auto* x = dynamic_cast<const IntArray*>(a.get())) {
        auto* y = dynamic_cast<const IntArray*>(b.get());
        return y && x->contentEquals(*y);
    }
    return a->equals(*b);
}

std::int32_t deepHash(const Ref& value) {
    if (!value) return 0;
    if (auto* bytes = dynamic_cast<const ByteArray*>(value.get())) return bytes->contentHash();
    if (auto* ints = dynamic_cast<const IntArray*>(value.get())) return ints->contentHash();
    return value->hashCode();
}

}  // namespace platform::lang
