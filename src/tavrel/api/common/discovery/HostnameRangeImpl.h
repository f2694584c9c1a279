// A set of host names or address texts to probe, each once, in no fixed order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lang/Collections.h"
#include "tavrel/api/common/discovery/AddressRange.h"

namespace tavrel::api::common::discovery {

class HostnameRangeImpl final : public AddressRange {
  public:
    using Ptr = std::shared_ptr<const HostnameRangeImpl>;
    static constexpr std::string_view JAVA_CLASS_NAME =
        "com.corvanta.tavrel.api.common.discovery.HostnameRangeImpl";
    static constexpr std::int64_t SERIAL_VERSION_UID = 1;

    // Duplicates collapse.
    explicit HostnameRangeImpl(const std::vector<std::string>& hosts);
    // A set of texts, as read from a stream. Throws NullPointerException for an absent set and
    // ClassCastException for an element that is no text.
    explicit HostnameRangeImpl(std::shared_ptr<const platform::lang::Set> hosts);

    // The texts (java.lang.String).
    const std::shared_ptr<const platform::lang::Set>& getHosts() const noexcept { return hosts_; }

    // Exactly this text, case-sensitive, no resolution.
    bool contains(std::string_view address) const override;
    std::int32_t size() const override;
    std::unique_ptr<AddressRange::Iterator> iterator() const override;

    std::string_view javaClassName() const noexcept override { return JAVA_CLASS_NAME; }
    bool equals(const platform::lang::Object& other) const override;
    // 31 + the set's hash.
    std::int32_t hashCode() const override;
    // "HostnameRangeImpl{hosts=[a, b]}"
    std::string toString() const override;

  private:
    std::shared_ptr<const platform::lang::Set> hosts_;
};

}  // namespace tavrel::api::common::discovery
