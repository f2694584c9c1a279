// Any bytes from the enrolment server: reading them as the configuration archive ends with
// either two entries of distinct plain names within the size cap, or a RuntimeException.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "connector/client/keyutil/ConfigurationArchive.h"
#include "platform/lang/Exceptions.h"

using connector::client::keyutil::ConfigurationArchive;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto entries = ConfigurationArchive::read(std::span(data, size), 2);
        if (entries.size() != 2 || entries[0].name == entries[1].name) std::abort();
        for (const auto& entry : entries) {
            if (!ConfigurationArchive::isPlainFileName(entry.name)) std::abort();
            if (entry.content.size() > ConfigurationArchive::MAX_ENTRY_BYTES) std::abort();
        }
    } catch (const platform::lang::RuntimeException&) {
    }
    return 0;
}
