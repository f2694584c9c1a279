// What a test server does with one request: bytes to write, in parts with pauses between
// them, then keep the connection, close it, or stay silent until the server stops.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace support::http {

struct Reply {
    struct Part {
        std::chrono::milliseconds pauseBefore{0};
        std::string bytes;
    };
    std::vector<Part> parts;
    bool close = false;   // close the connection after the last part
    bool silent = false;  // read the request, then never answer (until the server stops)

    // A complete answer with a reason phrase and Content-Length; `headers` go before it.
    static Reply of(int status, std::string body = {},
                    std::vector<std::pair<std::string, std::string>> headers = {});
    // A redirect with a Location header and a short body.
    static Reply redirect(int status, std::string location);
    // Exactly these bytes; nothing is added.
    static Reply raw(std::string bytes);
    static Reply silence();

    // Waits before the first part.
    Reply& delayed(std::chrono::milliseconds pause);
    // Appends bytes after a pause (to trickle an answer).
    Reply& then(std::chrono::milliseconds pause, std::string bytes);
    Reply& closing();
};

}  // namespace support::http
