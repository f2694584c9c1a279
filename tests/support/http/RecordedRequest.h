// One request as a test server received it, kept for the test to inspect.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace support::http {

struct RecordedRequest {
    std::string method;
    std::string target;   // the request-target exactly as sent ("/a?b=1")
    std::string version;  // "HTTP/1.1"
    std::vector<std::pair<std::string, std::string>> headers;  // in order, values trimmed
    std::string body;                                          // after removing chunked framing
    std::string head;            // the raw request line and headers, up to the blank line
    std::size_t connection = 0;  // 1 for the server's first connection, and so on

    // The value of the first header of that name (ignoring case), or nullptr.
    const std::string* header(std::string_view name) const;
    std::size_t headerCount(std::string_view name) const;
};

}  // namespace support::http
