// An inclusive range of IPv4 addresses, walked in ascending unsigned order. The two ends are
// kept as Java ints (the four address bytes, most significant first), as they travel.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tavrel/api/common/discovery/AddressRange.h"
#include "tavrel/api/common/discovery/NameResolver.h"

namespace tavrel::api::common::discovery {

class IpRangeImpl final : public AddressRange {
  public:
    using Ptr = std::shared_ptr<const IpRangeImpl>;
    static constexpr std::string_view JAVA_CLASS_NAME =
        "com.corvanta.tavrel.api.common.discovery.IpRangeImpl";
    static constexpr std::int64_t SERIAL_VERSION_UID = 1;

    class AddressIterator;

    // Each end is a dotted IPv4 text or a host name resolved through `resolver`; an IPv6
    // address is folded to an IPv4 number. Throws UnknownHostException for a text that does
    // not resolve. `contains` resolves through the same resolver.
    IpRangeImpl(std::string_view first, std::string_view last,
                NameResolver::Ptr resolver = NameResolver::system());
    // A range as read from a stream: the ends as they arrived, no resolution.
    static Ptr restore(std::int32_t first, std::int32_t last);

    // The ends as dotted quads ("192.168.1.10").
    std::string getFirst() const;
    std::string getLast() const;
    // The ends as they travel.
    std::int32_t getFirstValue() const noexcept { return first_; }
    std::int32_t getLastValue() const noexcept { return last_; }

    // Resolves like the constructor; false for a text that does not resolve.
    bool contains(std::string_view address) const override;
    // The number of addresses; 0 for a range whose last end lies below its first, at most
    // 2147483647 for larger ranges.
    std::int32_t size() const override;
    std::unique_ptr<AddressRange::Iterator> iterator() const override;

    std::string_view javaClassName() const noexcept override { return JAVA_CLASS_NAME; }
    bool equals(const platform::lang::Object& other) const override;
    // 31 * (31 + first) + last.
    std::int32_t hashCode() const override;
    // "IpRangeImpl{first=10.0.0.1, last=10.0.0.8}"
    std::string toString() const override;

    // The dotted quad of a 32-bit address.
    static std::string toDotted(std::uint32_t address);
    // The 32-bit number of an address: IPv4 directly; IPv6 by its embedded IPv4 address
    // (compatible, mapped, 6to4, Teredo) or else a number derived from its network prefix
    // inside 224.0.0.0/3, where no unicast device lives.
    static std::uint32_t toNumber(const platform::selector::IpAddress& address);

  private:
    IpRangeImpl(std::int32_t first, std::int32_t last, NameResolver::Ptr resolver)
        : first_(first), last_(last), resolver_(std::move(resolver)) {}

    std::int32_t first_;
    std::int32_t last_;
    NameResolver::Ptr resolver_;
};

// Yields first, first + 1, ... last; never wraps past 255.255.255.255.
class IpRangeImpl::AddressIterator final : public AddressRange::Iterator {
  public:
    AddressIterator(std::uint32_t first, std::uint32_t last)
        : current_(static_cast<std::int64_t>(first) - 1), last_(last) {}

    bool hasNext() const override { return current_ < last_; }
    std::string next() override;

  private:
    std::int64_t current_;  // one below first before the first call, so it may be -1
    std::int64_t last_;
};

}  // namespace tavrel::api::common::discovery
