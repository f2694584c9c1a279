// The configuration archive of the enrolment: ZIP bytes from the enrolment server, read in
// memory and checked as a whole (entry names, their number, their sizes, their checksums)
// before anything of it reaches the disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/lang/Exceptions.h"

namespace connector::client::keyutil {

// A ZIP archive that cannot be read: damaged structure, bad checksum, unsupported method.
using ZipException =
    platform::lang::Failure<"java.util.zip.ZipException", platform::lang::IOException>;

class ConfigurationArchive {
  public:
    // Largest uncompressed entry accepted; a configuration file is a few hundred bytes.
    static constexpr std::size_t MAX_ENTRY_BYTES = std::size_t{16} << 20;
    static constexpr std::string_view COUNT_MISMATCH =
        "Configuration archive is invalid. File count doesn't match.";

    struct Entry {
        std::string name;  // a plain file name, UTF-8
        std::vector<std::uint8_t> content;
    };

    ConfigurationArchive() = delete;

    // The entries in stored order. Throws RuntimeException COUNT_MISMATCH when the bytes are no
    // ZIP archive (empty ones included) or do not hold `expectedEntries` entries of distinct
    // names; RuntimeException "Configuration archive is invalid. Entry name is not a plain file
    // name: <name>" for an empty name, ".", "..", a name with "/", "\", a control character or
    // bytes that are no UTF-8; RuntimeException for an entry larger than MAX_ENTRY_BYTES; and
    // RuntimeException caused by ZipException for a damaged archive.
    static std::vector<Entry> read(std::span<const std::uint8_t> bytes,
                                   std::size_t expectedEntries);

    // Whether a name may be written into the configuration directory as it is.
    static bool isPlainFileName(std::string_view name);
};

}  // namespace connector::client::keyutil
