// Whole-file reads and crash-safe whole-file replacement for the small files of the
// configuration directory.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform::properties {

class FileBytes {
  public:
    // The file's bytes; nothing when it does not exist. Any other failure (a directory, no
    // permission, a read error) throws platform::lang::IOException naming the file.
    static std::optional<std::string> read(const std::filesystem::path& file);

    // Replaces the file's content: the bytes go to a new file in the same directory, which is
    // synced and then renamed over the old one, so a crash leaves either the old or the new
    // content, never a truncated file. An existing file keeps its permission bits (and its
    // owner where the process may set it); a symbolic link keeps pointing at the replaced file.
    // Throws platform::lang::IOException; the old file is then unchanged.
    static void replace(const std::filesystem::path& file, std::string_view bytes);
};

}  // namespace platform::properties
