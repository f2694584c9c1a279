#include "tavrel/api/common/discovery/IpRangeImpl.h"

#include <algorithm>
#include <limits>

#include "platform/lang/JavaHash.h"
#include "platform/lang/NoSuchElementException.h"
#include "platform/selector/ChannelExceptions.h"

namespace tavrel::api::common::discovery {

namespace lang = platform::lang;
using platform::selector::IpAddress;

namespace {
std::uint32_t number(const NameResolver& resolver, std::string_view text) {
    return IpRangeImpl::toNumber(resolver.resolve(text));
}
std::uint32_t bigEndian(const std::uint8_t* b) {
    return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
}
}  // namespace

IpRangeImpl::IpRangeImpl(std::string_view first, std::string_view last, NameResolver::Ptr resolver)
    : first_(static_cast<std::int32_t>(number(*resolver, first))),
      last_(static_cast<std::int32_t>(number(*resolver, last))),
      resolver_(std::move(resolver)) {}

IpRangeImpl::Ptr IpRangeImpl::restore(std::int32_t first, std::int32_t last) {
    return Ptr(new IpRangeImpl(first, last, NameResolver::system()));
}

std::uint32_t IpRangeImpl::toNumber(const IpAddress& address) {
    const std::uint8_t* b = address.bytes();
    if (address.family() == IpAddress::Family::V4) return bigEndian(b);
    const bool zeroPrefix = std::all_of(b, b + 12, [](std::uint8_t x) { return x == 0; });
    if (zeroPrefix) {
        const std::uint32_t tail = bigEndian(b + 12);
        if (tail == 1) return 0x7F000001;  // ::1, the loopback
        return tail;                       // ::a.b.c.d, and :: as 0.0.0.0
    }
    if (b[0] == 0x20 && b[1] == 0x02) return bigEndian(b + 2);  // 6to4
    if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0 && b[3] == 0)
        return ~bigEndian(b + 12);  // Teredo keeps the client address inverted
    // No embedded address: mix the 64-bit network prefix into the reserved upper range.
    std::uint64_t h = 0;
    for (int i = 0; i < 8; ++i) h = h << 8 | b[i];
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    std::uint32_t folded = static_cast<std::uint32_t>(h) | 0xE0000000u;
    return folded == 0xFFFFFFFFu ? 0xFFFFFFFEu : folded;
}

std::string IpRangeImpl::toDotted(std::uint32_t a) {
    return std::to_string(a >> 24) + '.' + std::to_string(a >> 16 & 0xFF) + '.' +
           std::to_string(a >> 8 & 0xFF) + '.' + std::to_string(a & 0xFF);
}

std::string IpRangeImpl::getFirst() const {
    return toDotted(static_cast<std::uint32_t>(first_));
}
std::string IpRangeImpl::getLast() const {
    return toDotted(static_cast<std::uint32_t>(last_));
}

bool IpRangeImpl::contains(std::string_view address) const {
    std::uint32_t a;
    try {
        a = number(*resolver_, address);
    } catch (const lang::Throwable&) {
        return false;
    }
    return static_cast<std::uint32_t>(first_) <= a && a <= static_cast<std::uint32_t>(last_);
}

std::int32_t IpRangeImpl::size() const {
    const std::int64_t count = static_cast<std::int64_t>(static_cast<std::uint32_t>(last_)) -
                               static_cast<std::uint32_t>(first_) + 1;
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(count, 0, std::numeric_limits<std::int32_t>::max()));
}

std::unique_ptr<AddressRange::Iterator> IpRangeImpl::iterator() const {
    return std::make_unique<AddressIterator>(static_cast<std::uint32_t>(first_),
                                             static_cast<std::uint32_t>(last_));
}

bool IpRangeImpl::equals(const lang::Object& other) const {
    if (this == &other) return true;
    const auto* o = lang::sameClass(*this, other);
    return o && o->first_ == first_ && o->last_ == last_;
}

std::int32_t IpRangeImpl::hashCode() const {
    return lang::HashBuilder().add(first_).add(last_).get();
}

std::string IpRangeImpl::toString() const {
    return "IpRangeImpl{first=" + getFirst() + ", last=" + getLast() + "}";
}

std::string IpRangeImpl::AddressIterator::next() {
    if (!hasNext()) throw lang::NoSuchElementException();
    ++current_;
    return toDotted(static_cast<std::uint32_t>(current_));
}

}  // namespace tavrel::api::common::discovery
