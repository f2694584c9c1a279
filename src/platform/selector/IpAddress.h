// An IPv4 or IPv6 address as a plain value: parsed from a literal, compared by family and
// bytes, printed in the usual dotted or colon form.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace platform::selector {

class IpAddress {
  public:
    enum class Family : std::uint8_t { V4, V6 };

    // 0.0.0.0, the IPv4 wildcard.
    IpAddress() = default;
    static IpAddress v4(std::array<std::uint8_t, 4> bytes);
    static IpAddress v6(std::array<std::uint8_t, 16> bytes);
    // 127.0.0.1.
    static IpAddress loopback();
    // A dotted IPv4 or an IPv6 literal (no brackets, no zone); nothing for any other text.
    // An IPv4-mapped IPv6 literal yields the IPv4 address, as the socket layer does.
    static std::optional<IpAddress> parse(std::string_view literal);

    Family family() const noexcept { return family_; }
    // 4 bytes for IPv4, 16 for IPv6.
    std::size_t size() const noexcept { return family_ == Family::V4 ? 4 : 16; }
    const std::uint8_t* bytes() const noexcept { return bytes_.data(); }
    std::string toString() const;

    friend bool operator==(const IpAddress&, const IpAddress&) = default;

  private:
    Family family_ = Family::V4;
    std::array<std::uint8_t, 16> bytes_{};  // IPv4 uses the first four
};

}  // namespace platform::selector

template <>
struct std::hash<platform::selector::IpAddress> {
    std::size_t operator()(const platform::selector::IpAddress& a) const noexcept;
};
