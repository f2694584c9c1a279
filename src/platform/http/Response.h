// A final HTTP answer as the client hands it to its caller, after redirects and decoding.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/http/Header.h"

namespace platform::http {

struct Response {
    int status = 0;
    // In the order received; folded lines joined, trailers left out. After gzip or deflate
    // decoding, Content-Encoding, Content-Length and Content-MD5 are removed because they
    // describe the bytes on the wire, not `body`.
    std::vector<Header> headers;
    // Absent when the answer can have no body at all (to HEAD, 1xx, 204, 205, 304); otherwise
    // the decoded body, possibly empty.
    std::optional<std::vector<std::uint8_t>> body;
    // The URL that gave this answer (differs from the request's after a redirect).
    std::string url;

    const Header* header(std::string_view name) const noexcept { return findHeader(headers, name); }
};

}  // namespace platform::http
