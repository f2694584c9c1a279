#include "platform/properties/Properties.h"

#include "platform/lang/Exceptions.h"
#include "platform/properties/FileBytes.h"
#include "platform/properties/PropertiesReader.h"

namespace platform::properties {

Properties::Properties(std::vector<Entry> entries) {
    for (auto& [key, value] : entries) put(std::move(key), std::move(value));
}

void Properties::put(std::string key, std::string value) {
    const auto [it, added] = index_.try_emplace(key, entries_.size());
    if (added)
        entries_.emplace_back(std::move(key), std::move(value));
    else
        entries_[it->second].second = std::move(value);
}

Properties Properties::parse(std::string_view bytes) {
    Properties properties;
    for (auto& line : PropertiesReader::scan(bytes))
        if (line.kind == PropertiesReader::Line::Kind::ENTRY)
            properties.put(std::move(line.key), std::move(line.value));
    return properties;
}

Properties Properties::load(const std::filesystem::path& file) {
    std::optional<std::string> bytes = FileBytes::read(file);
    if (!bytes) throw lang::IOException(file.string() + " (No such file or directory)");
    return parse(*bytes);
}

std::optional<std::string> Properties::get(std::string_view key) const {
    const auto it = index_.find(std::string(key));
    if (it == index_.end()) return std::nullopt;
    return entries_[it->second].second;
}

}  // namespace platform::properties
