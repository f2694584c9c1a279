// An HTTP/1.1 client for many threads at once: a pool of kept-alive connections with limits
// per target and overall, connect and socket time-outs, gzip and deflate decoding, redirects
// followed by our own rules, request interceptors, a chosen TLS trust and an optional proxy.
// Requests run on the caller's thread and honour the task cancellation of platform::lang.
#pragma once

#include <memory>

#include "platform/http/ClientSettings.h"
#include "platform/http/Request.h"
#include "platform/http/Response.h"

namespace platform::http {

class HttpClient {
  public:
    // Throws IllegalArgumentException for unusable settings (zero limits or time-outs, a proxy
    // that is no host name or IP literal, an unknown proxy scheme).
    explicit HttpClient(ClientSettings settings = {});
    // Every request must have returned.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Sends the request and returns the final answer, whatever its status. Throws
    // IllegalArgumentException before sending a malformed request (method not a token, a
    // header name not a token, CR, LF or NUL in a header or the content type, Content-Length
    // or Transfer-Encoding among the headers, a URL that HttpUrl refuses), the failures of
    // HttpExceptions.h for the exchange, and InterruptedException when the task is cancelled.
    Response execute(const Request& request) const;

    const ClientSettings& settings() const noexcept;
    // Connections of the target ("http://127.0.0.1:80") in use and idle; for tests.
    std::size_t leasedConnections(const std::string& target) const;
    std::size_t idleConnections(const std::string& target) const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace platform::http
