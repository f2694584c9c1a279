// Hostile text against the lenient JSON reader and the credentials decoder: no crash, no
// unbounded recursion, and whatever decodes encodes to text that decodes to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "connector/api/v1/encoder/CredentialsEncoder.h"
#include "connector/api/v1/encoder/JsonReader.h"
#include "connector/api/v1/encoder/JsonSyntaxException.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace connector::api::v1::encoder;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        JsonReader::read(text);
    } catch (const JsonSyntaxException&) {
    }
    const CredentialsEncoder encoder;
    std::shared_ptr<const connector::api::v1::AgentCredentials> credentials;
    try {
        credentials = encoder.decode(text);
    } catch (const JsonSyntaxException&) {
        return 0;
    }
    const std::string once = encoder.encode(credentials);
    std::string twice;
    try {
        twice = encoder.encode(encoder.decode(once));
    } catch (const JsonSyntaxException&) {
        std::abort();  // our own text must read
    }
    if (once != twice) std::abort();
    return 0;
}
