#include "platform/http/RedirectPolicy.h"

#include "platform/http/HttpExceptions.h"

namespace platform::http {

bool RedirectPolicy::safeMethods(std::string_view method) {
    return equalsIgnoreCase(method, "GET") || equalsIgnoreCase(method, "HEAD");
}

bool RedirectPolicy::isRedirected(const Request& request, const Response& response) const {
    const bool hasLocation = response.header("Location") != nullptr;
    bool followed = false;
    switch (response.status) {
        case 301:
        case 307:
            followed = redirectable_(request.method);
            break;
        case 302:
            return hasLocation && redirectable_(request.method);
        case 303:
            followed = true;
            break;
        default:
            return false;
    }
    if (followed && !hasLocation) {
        throw ProtocolException("Received redirect response " + std::to_string(response.status) +
                                " but no location header");
    }
    return followed;
}

Request RedirectPolicy::redirectRequest(const Request& previous, int status, std::string location) {
    Request next;
    next.url = std::move(location);
    next.headers = previous.headers;
    if (equalsIgnoreCase(previous.method, "HEAD")) {
        next.method = "HEAD";
    } else if (equalsIgnoreCase(previous.method, "GET") || status != 307) {
        next.method = "GET";
    } else {
        next.method = previous.method;
        next.body = previous.body;
        next.contentType = previous.contentType;
    }
    return next;
}

}  // namespace platform::http
