// The keys and values of a properties file. A key given twice keeps its last value, at the
// place where it first appeared.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace platform::properties {

class Properties {
  public:
    using Entry = std::pair<std::string, std::string>;

    Properties() = default;
    explicit Properties(std::vector<Entry> entries);

    // The entries of properties-file bytes (syntax in PropertiesReader).
    static Properties parse(std::string_view bytes);
    // Reads and parses a file; a missing or unreadable file throws platform::lang::IOException,
    // a malformed escape platform::lang::IllegalArgumentException.
    static Properties load(const std::filesystem::path& file);

    std::optional<std::string> get(std::string_view key) const;
    bool contains(std::string_view key) const { return index_.contains(std::string(key)); }
    const std::vector<Entry>& entries() const noexcept { return entries_; }
    std::size_t size() const noexcept { return entries_.size(); }
    bool empty() const noexcept { return entries_.empty(); }

  private:
    void put(std::string key, std::string value);

    std::vector<Entry> entries_;
    std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace platform::properties
