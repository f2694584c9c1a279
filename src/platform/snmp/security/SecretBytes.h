// Key material of the user-based security model (pass-phrase keys, localized keys): bytes that
// are wiped when they are released and that never print.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace platform::snmp::security {

class SecretBytes {
  public:
    SecretBytes() = default;
    explicit SecretBytes(std::size_t size) : bytes_(size) {}
    explicit SecretBytes(std::span<const std::uint8_t> bytes)
        : bytes_(bytes.begin(), bytes.end()) {}
    SecretBytes(const SecretBytes& other) = default;
    SecretBytes(SecretBytes&& other) noexcept = default;
    SecretBytes& operator=(const SecretBytes& other);
    SecretBytes& operator=(SecretBytes&& other) noexcept;
    ~SecretBytes();

    std::size_t size() const noexcept { return bytes_.size(); }
    bool empty() const noexcept { return bytes_.empty(); }
    std::uint8_t* data() noexcept { return bytes_.data(); }
    const std::uint8_t* data() const noexcept { return bytes_.data(); }
    std::span<const std::uint8_t> view() const noexcept { return bytes_; }
    std::span<std::uint8_t> mutableView() noexcept { return bytes_; }
    // The first `count` bytes (all of them when there are fewer).
    std::span<const std::uint8_t> first(std::size_t count) const noexcept {
        return view().first(count < size() ? count : size());
    }

    // Appends; the old buffer is wiped when it has to move.
    void append(std::span<const std::uint8_t> more);
    // Equal contents, compared in time independent of where they differ.
    bool sameAs(const SecretBytes& other) const noexcept;

  private:
    void wipe() noexcept;
    std::vector<std::uint8_t> bytes_;
};

}  // namespace platform::snmp::security
