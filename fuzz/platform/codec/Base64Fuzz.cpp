// Any text: decoding refuses or gives bytes that encode back to the same text, padded.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/codec/Base64.h"
#include "platform/lang/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::uint8_t> bytes;
    try {
        bytes = platform::codec::Base64::decode(text);
    } catch (const platform::lang::IllegalArgumentException&) {
        return 0;
    }
    std::string encoded = platform::codec::Base64::encode(bytes);
    if (encoded.compare(0, text.size(), text) != 0) std::abort();
    if (encoded.find_first_not_of('=', text.size()) != std::string::npos) std::abort();
    return 0;
}
