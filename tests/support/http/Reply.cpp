#include "support/http/Reply.h"

namespace support::http {

namespace {
const char* reasonOf(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 204:
            return "No Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 304:
            return "Not Modified";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}
}  // namespace

Reply Reply::of(int status, std::string body,
                std::vector<std::pair<std::string, std::string>> headers) {
    std::string bytes = "HTTP/1.1 " + std::to_string(status) + " " + reasonOf(status) + "\r\n";
    for (const auto& [name, value] : headers) bytes += name + ": " + value + "\r\n";
    if (status != 204 && status != 304 && status >= 200) {
        bytes += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    bytes += "\r\n";
    bytes += body;
    return raw(std::move(bytes));
}

Reply Reply::redirect(int status, std::string location) {
    return of(status, "moved", {{"Location", std::move(location)}});
}

Reply Reply::raw(std::string bytes) {
    Reply reply;
    reply.parts.push_back({std::chrono::milliseconds(0), std::move(bytes)});
    return reply;
}

Reply Reply::silence() {
    Reply reply;
    reply.silent = true;
    return reply;
}

Reply& Reply::delayed(std::chrono::milliseconds pause) {
    if (parts.empty()) parts.push_back({});
    parts.front().pauseBefore = pause;
    return *this;
}

Reply& Reply::then(std::chrono::milliseconds pause, std::string bytes) {
    parts.push_back({pause, std::move(bytes)});
    return *this;
}

Reply& Reply::closing() {
    close = true;
    return *this;
}

}  // namespace support::http
