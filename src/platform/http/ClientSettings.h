// Everything that shapes an HttpClient, fixed when the client is built. The defaults are the
// safe ones: full TLS verification against the system trust store, no proxy, GET and HEAD
// redirects only.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/http/RedirectPolicy.h"
#include "platform/http/Request.h"

namespace platform::http {

enum class TlsTrust {
    // The chain must lead to a trusted certificate and the certificate must name the host.
    VERIFY,
    // Every certificate and every host name is accepted. For printers with self-made
    // certificates only; never for a peer that matters.
    ACCEPT_ANY,
};

// A forward proxy. It is only ever used when given here, never from the environment.
struct ProxySettings {
    std::string scheme = "http";  // "http" or "https"
    std::string host;
    std::optional<std::uint16_t> port;  // the scheme's default when absent
    // Answer the proxy's authentication requests, in any scheme it offers, when both are set.
    std::string user;
    std::string password;
};

// Runs on every request the client sends, redirected ones included, just before it is sent.
using RequestInterceptor = std::function<void(Request&)>;

struct ClientSettings {
    // Opening the connection: name resolution, TCP, TLS handshake, proxy tunnel.
    std::chrono::milliseconds connectTimeout{10000};
    // Longest silence of the peer once the request has started.
    std::chrono::milliseconds socketTimeout{30000};
    // Longest wait for a free connection of the pool.
    std::chrono::milliseconds connectionRequestTimeout{10000};
    // Connections per target (scheme, host, port) and over all targets.
    std::size_t maxPerTarget = 2;
    std::size_t maxTotal = 20;

    bool followRedirects = true;
    // Redirects followed per request; one more fails the request.
    int maxRedirects = 50;
    RedirectPolicy redirectPolicy{};

    TlsTrust tlsTrust = TlsTrust::VERIFY;
    // PEM file of trusted certificates replacing the system trust store; empty: system store.
    std::string caFile;

    std::optional<ProxySettings> proxy;
    // In this order, on a copy of each request.
    std::vector<RequestInterceptor> interceptors;

    // Largest body accepted, counted after decoding; a larger one fails the request.
    std::size_t maxBodyBytes = std::size_t{32} << 20;
};

}  // namespace platform::http
