// Turns an object stream into readable text, one item per line: byte offset, type code,
// handle, class name, fields and values. Knows no class: class data is laid out from the
// stream's own descriptors. For developers and for looking at frames; never fails, it reports
// the first broken item and stops.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace platform::objectstream {

struct DumpOptions {
    // Nesting beyond this is reported as an error (as the reader refuses it).
    int maxDepth = 64;
    // Primitive array elements and string characters shown before "...".
    std::size_t maxShown = 256;
};

std::string dumpStream(std::span<const std::uint8_t> stream, DumpOptions options = {});

}  // namespace platform::objectstream
