// Changes single entries of a properties file and keeps everything else byte for byte:
// comments, blank lines, the order and spelling of the other entries, their line ends.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/properties/PropertiesReader.h"

namespace platform::properties {

class PropertiesEditor {
  public:
    // Edits bytes held in memory; save() then needs a file and is refused.
    explicit PropertiesEditor(std::string bytes);

    // Opens a file; a missing file gives an empty editor (exists() false) that save() creates.
    // Throws platform::lang::IOException when the file cannot be read and
    // platform::lang::IllegalArgumentException when it holds a malformed escape.
    static PropertiesEditor open(const std::filesystem::path& file);

    bool exists() const noexcept { return exists_; }
    // The value a reader would see: the last entry of the key, escapes undone.
    std::optional<std::string> get(std::string_view key) const;
    // Rewrites the entry that is in effect (the last one of the key) in place, or appends the
    // entry at the end of the file.
    void set(std::string_view key, std::string_view value);
    // Removes every entry of the key together with the comment lines directly above each one;
    // false when the key was not there.
    bool remove(std::string_view key);

    // The bytes as they would be saved.
    const std::string& bytes() const noexcept { return bytes_; }
    // Writes the bytes back to the file it was opened from (see FileBytes::replace).
    void save() const;

  private:
    PropertiesEditor(std::string bytes, std::optional<std::filesystem::path> file, bool exists);
    void rescan();
    std::string_view lineEnd() const;

    std::string bytes_;
    std::vector<PropertiesReader::Line> lines_;
    std::optional<std::filesystem::path> file_;
    bool exists_;
};

}  // namespace platform::properties
