#include "tavrel/api/common/discovery/HostnameRangeImpl.h"

#include <limits>

#include "platform/lang/Boxed.h"
#include "platform/lang/Exceptions.h"
#include "platform/lang/JavaHash.h"
#include "platform/lang/NoSuchElementException.h"

namespace tavrel::api::common::discovery {

namespace lang = platform::lang;

namespace {
std::shared_ptr<const lang::Set> checked(std::shared_ptr<const lang::Set> hosts) {
    if (!hosts) throw lang::NullPointerException("hosts is null");
    for (const auto& h : *hosts)
        if (!dynamic_cast<const lang::String*>(h.get()))
            throw lang::ClassCastException("hosts holds a " + std::string(h->javaClassName()));
    return hosts;
}

class HostIterator final : public AddressRange::Iterator {
  public:
    explicit HostIterator(std::shared_ptr<const lang::Set> hosts) : hosts_(std::move(hosts)) {}
    bool hasNext() const override { return next_ < hosts_->size(); }
    std::string next() override {
        if (!hasNext()) throw lang::NoSuchElementException();
        return hosts_->elements()[next_++]->toString();
    }

  private:
    std::shared_ptr<const lang::Set> hosts_;  // keeps the texts alive while walking
    std::size_t next_ = 0;
};
}  // namespace

HostnameRangeImpl::HostnameRangeImpl(const std::vector<std::string>& hosts) {
    lang::Set::Builder set;
    set.reserve(hosts.size());
    for (const auto& h : hosts) set.add(lang::String::of(h));
    hosts_ = set.build();
}

HostnameRangeImpl::HostnameRangeImpl(std::shared_ptr<const lang::Set> hosts)
    : hosts_(checked(std::move(hosts))) {}

bool HostnameRangeImpl::contains(std::string_view address) const {
    return hosts_->contains(lang::String(std::string(address)));
}

std::int32_t HostnameRangeImpl::size() const {
    // A set read from a stream is bounded by the frame; clamp all the same.
    return static_cast<std::int32_t>(
        std::min<std::size_t>(hosts_->size(), std::numeric_limits<std::int32_t>::max()));
}

std::unique_ptr<AddressRange::Iterator> HostnameRangeImpl::iterator() const {
    return std::make_unique<HostIterator>(hosts_);
}

bool HostnameRangeImpl::equals(const lang::Object& other) const {
    if (this == &other) return true;
    const auto* o = lang::sameClass(*this, other);
    return o && hosts_->equals(*o->hosts_);
}

std::int32_t HostnameRangeImpl::hashCode() const {
    return lang::HashBuilder().add(hosts_->hashCode()).get();
}

std::string HostnameRangeImpl::toString() const {
    return "HostnameRangeImpl{hosts=" + hosts_->toString() + "}";
}

}  // namespace tavrel::api::common::discovery
