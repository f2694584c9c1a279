// An outgoing HTTP request as the client sends it: the caller fills it in, interceptors may add
// headers, and the client checks every part before anything goes on the wire.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/http/Header.h"

namespace platform::http {

struct Request {
    // A token such as "GET"; "HEAD" asks for no body.
    std::string method = "GET";
    // Absolute "http" or "https" URL without user information; a fragment is never sent.
    std::string url;
    // Sent in this order after the client's own headers. Content-Length and Transfer-Encoding
    // are the client's alone: the body is framed from `body`.
    std::vector<Header> headers;
    // Present for a request that carries a body (possibly empty), framed by Content-Length.
    std::optional<std::vector<std::uint8_t>> body;
    // Sent as Content-Type with the body unless `headers` already hold a Content-Type.
    std::optional<std::string> contentType;

    // Appends a header; a header of the same name stays.
    void addHeader(std::string name, std::string value) {
        headers.push_back({std::move(name), std::move(value)});
    }
};

}  // namespace platform::http
