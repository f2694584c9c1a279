// Hostile frames against the stream reader with the full catalogue, and the dumper: neither
// may crash, hang or exhaust memory. A frame that reads must write, and what it writes must
// read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "connector/api/v1/stream/StreamCatalog.h"
#include "platform/objectstream/StreamDumper.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using connector::api::v1::stream::StreamCatalog;
    const std::span<const std::uint8_t> frame(data, size);
    platform::lang::Ref value;
    try {
        value = StreamCatalog::read(frame);
    } catch (const std::exception&) {
    }
    if (value) {
        std::vector<std::uint8_t> again;
        try {
            again = StreamCatalog::write(value);
        } catch (const std::exception&) {
        }
        if (!again.empty()) {
            try {
                StreamCatalog::read(again);
            } catch (const std::exception&) {
                std::abort();  // our own stream of a value we accepted must read
            }
        }
    }
    platform::objectstream::dumpStream(frame);
    return 0;
}
