// Java's hash rules, done in unsigned 32-bit arithmetic so that overflow is defined.
#pragma once

#include <bit>
#include <cstdint>
#include <string_view>

namespace platform::lang {

// The 31-multiplier rule: start at a seed, then h = 31 * h + field for every field.
class HashBuilder {
  public:
    explicit constexpr HashBuilder(std::int32_t seed = 1) : h_(static_cast<std::uint32_t>(seed)) {}
    constexpr HashBuilder& add(std::int32_t fieldHash) {
        h_ = 31u * h_ + static_cast<std::uint32_t>(fieldHash);
        return *this;
    }
    constexpr std::int32_t get() const { return static_cast<std::int32_t>(h_); }

  private:
    std::uint32_t h_;
};

constexpr std::int32_t hashLong(std::int64_t v) {
    auto u = static_cast<std::uint64_t>(v);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(u ^ (u >> 32)));
}
constexpr std::int32_t hashBoolean(bool v) {
    return v ? 1231 : 1237;
}
inline std::int32_t hashDouble(double v) {
    // Double.hashCode folds doubleToLongBits, which maps every NaN to one bit pattern.
    if (v != v) return hashLong(0x7ff8000000000000LL);
    return hashLong(std::bit_cast<std::int64_t>(v));
}
// String.hashCode over the UTF-16 code units of UTF-8 text (invalid bytes count as U+FFFD).
std::int32_t hashString(std::string_view utf8);

// Adds two hashes as Java's int addition does (set hash = sum of element hashes).
constexpr std::int32_t addHashes(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

}  // namespace platform::lang
