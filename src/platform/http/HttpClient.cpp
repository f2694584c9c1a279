#include "platform/http/HttpClient.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <mutex>
#include <set>

#include "platform/http/ConnectionPool.h"
#include "platform/http/CurlGlobal.h"
#include "platform/http/Exchange.h"
#include "platform/http/HttpExceptions.h"
#include "platform/http/HttpUrl.h"
#include "platform/lang/Exceptions.h"

namespace platform::http {

using lang::IllegalArgumentException;

namespace {

bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isToken(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), isTokenChar);
}

bool breaksLine(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

void checkHeaders(const Request& request) {
    if (!isToken(request.method)) {
        throw IllegalArgumentException("Invalid request method: " + request.method);
    }
    for (const Header& header : request.headers) {
        if (!isToken(header.name)) throw IllegalArgumentException("Invalid header name");
        if (breaksLine(header.value)) {
            throw IllegalArgumentException("Invalid value of header " + header.name);
        }
        // The client frames the body; a second framing would desynchronise a kept-alive
        // connection that other requests share.
        if (equalsIgnoreCase(header.name, "Content-Length") ||
            equalsIgnoreCase(header.name, "Transfer-Encoding")) {
            throw IllegalArgumentException(header.name + " header is set by the client");
        }
    }
    if (request.contentType && breaksLine(*request.contentType)) {
        throw IllegalArgumentException("Invalid content type");
    }
}

// Credentials and the Host of the first request are meant for that host only.
void dropHeadersForOtherHost(Request& request) {
    std::erase_if(request.headers, [](const Header& header) {
        return equalsIgnoreCase(header.name, "Authorization") ||
               equalsIgnoreCase(header.name, "Cookie") ||
               equalsIgnoreCase(header.name, "Proxy-Authorization") ||
               equalsIgnoreCase(header.name, "Host");
    });
}

std::string proxyUrlOf(const ClientSettings& settings) {
    if (!settings.proxy) return {};
    const ProxySettings& proxy = *settings.proxy;
    if (proxy.scheme != "http" && proxy.scheme != "https") {
        throw IllegalArgumentException("Unsupported proxy scheme: " + proxy.scheme);
    }
    const auto host = HttpUrl::hostForUrl(proxy.host);
    if (!host) throw IllegalArgumentException("Invalid proxy host: " + proxy.host);
    if (proxy.port && *proxy.port == 0) throw IllegalArgumentException("Invalid proxy port 0");
    const std::uint16_t port = proxy.port.value_or(proxy.scheme == "https" ? 443 : 80);
    return proxy.scheme + "://" + *host + ":" + std::to_string(port);
}

void checkSettings(const ClientSettings& settings) {
    if (settings.connectTimeout.count() <= 0 || settings.socketTimeout.count() <= 0 ||
        settings.connectionRequestTimeout.count() < 0 || settings.maxRedirects < 0) {
        throw IllegalArgumentException("Time-outs and the redirect limit must be positive");
    }
    if (settings.maxPerTarget == 0 || settings.maxTotal == 0) {
        throw IllegalArgumentException("Connection limits must be positive");
    }
}

}  // namespace

struct HttpClient::State {
    explicit State(ClientSettings given)
        : settings(std::move(given)),
          proxyUrl(proxyUrlOf(settings)),
          share(curl_share_init()),
          pool(std::make_unique<ConnectionPool>(settings.maxPerTarget, settings.maxTotal)) {
        if (!share) throw lang::IllegalStateException("Unable to create the HTTP client");
        curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &State::lock);
        curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &State::unlock);
        curl_share_setopt(share, CURLSHOPT_USERDATA, this);
        // Name lookups and TLS sessions, not connections: those stay in the pool's slots.
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
        curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
    // The pool goes first: its transfer handles still refer to the share and its locks.
    ~State() {
        pool.reset();
        curl_share_cleanup(share);
    }

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
        static_cast<State*>(self)->locks[static_cast<std::size_t>(data)].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* self) {
        static_cast<State*>(self)->locks[static_cast<std::size_t>(data)].unlock();
    }

    Response exchange(const Request& request, const HttpUrl& url) const {
        ConnectionPool::Lease lease =
            pool->acquire(url.target(), settings.connectionRequestTimeout);
        Exchange exchange(settings, proxyUrl, share);
        return exchange.run(lease, request, url);
    }

    const ClientSettings settings;
    const std::string proxyUrl;
    // One lock per kind of shared data, as curl asks; each is taken alone.
    std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;
    CURLSH* const share;
    std::unique_ptr<ConnectionPool> pool;
};

HttpClient::HttpClient(ClientSettings settings) {
    ensureCurlInitialised();
    checkSettings(settings);
    state_ = std::make_unique<State>(std::move(settings));
}

HttpClient::~HttpClient() = default;

const ClientSettings& HttpClient::settings() const noexcept {
    return state_->settings;
}

std::size_t HttpClient::leasedConnections(const std::string& target) const {
    return state_->pool->leased(target);
}

std::size_t HttpClient::idleConnections(const std::string& target) const {
    return state_->pool->idle(target);
}

Response HttpClient::execute(const Request& request) const {
    const ClientSettings& settings = state_->settings;
    Request current = request;
    HttpUrl url = HttpUrl::parse(current.url);
    current.url = url.text();
    checkHeaders(current);
    const std::string firstHost = url.host();
    // Method and URL of every request of the chain: a second visit is a loop.
    std::set<std::string> visited{current.method + " " + url.text()};

    for (int redirects = 0;; ++redirects) {
        Request sent = current;
        for (const RequestInterceptor& interceptor : settings.interceptors) interceptor(sent);
        checkHeaders(sent);
        Response response = state_->exchange(sent, url);

        if (!settings.followRedirects || !settings.redirectPolicy.isRedirected(current, response)) {
            return response;
        }
        const std::string& location = response.header("Location")->value;
        HttpUrl next = [&] {
            try {
                return url.resolve(location);
            } catch (const IllegalArgumentException&) {
                throw ProtocolException("Invalid redirect URI: " + location);
            }
        }();
        if (redirects >= settings.maxRedirects) {
            throw ProtocolException("Maximum redirects (" + std::to_string(settings.maxRedirects) +
                                    ") exceeded");
        }
        current = RedirectPolicy::redirectRequest(current, response.status, next.text());
        if (!visited.insert(current.method + " " + next.text()).second) {
            throw ProtocolException("Circular redirect to '" + next.text() + "'");
        }
        if (next.host() != firstHost) dropHeadersForOtherHost(current);
        url = std::move(next);
    }
}

}  // namespace platform::http
