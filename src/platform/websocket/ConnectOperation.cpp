#include "platform/websocket/ConnectOperation.h"

#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "platform/websocket/SessionImpl.h"
#include "platform/websocket/WebSocketExceptions.h"

namespace platform::websocket {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ws = beast::websocket;
using boost::system::error_code;
using net::ip::tcp;

namespace {

using PlainWs = ws::stream<beast::tcp_stream>;
using TlsWs = ws::stream<beast::ssl_stream<beast::tcp_stream>>;

template <class Ws>
constexpr bool IS_TLS = std::is_same_v<Ws, TlsWs>;

auto awaitWith(error_code& error) {
    return net::redirect_error(net::use_awaitable, error);
}

bool isRedirect(unsigned status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string statusText(const http::response<http::string_body>& response) {
    return std::to_string(response.result_int()) + " " + std::string(response.reason());
}

// Every failure of an attempt reaches the caller as a DeploymentException.
std::exception_ptr asDeploymentFailure(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const DeploymentException&) {
        return failure;
    } catch (...) {
        return std::make_exception_ptr(
            DeploymentException("Connection failed: " + lang::describe(failure), failure));
    }
}

}  // namespace

ConnectOperation::ConnectOperation(std::shared_ptr<IoRuntime> runtime,
                                   const WebSocketClient::Options& options,
                                   std::optional<HttpProxy> proxy, WebSocketUri uri,
                                   std::shared_ptr<Endpoint> endpoint)
    : runtime_(std::move(runtime)),
      strand_(net::make_strand(runtime_->context())),
      options_(options),
      proxy_(std::move(proxy)),
      uri_(std::move(uri)),
      endpoint_(std::move(endpoint)) {}

std::future<std::shared_ptr<Session>> ConnectOperation::start() {
    auto result = promise_.get_future();
    net::co_spawn(
        strand_, run(),
        [self = shared_from_this()](std::exception_ptr failure, std::shared_ptr<Session> session) {
            self->resolver_ = nullptr;
            self->stream_ = nullptr;
            if (failure) {
                self->promise_.set_exception(asDeploymentFailure(failure));
            } else {
                self->promise_.set_value(std::move(session));
            }
        });
    return result;
}

void ConnectOperation::abort() {
    net::post(strand_, [self = shared_from_this()] {
        self->aborted_ = true;
        if (self->resolver_) self->resolver_->cancel();
        if (self->stream_) self->stream_->close();
    });
}

void ConnectOperation::checkAborted() const {
    if (aborted_) throw DeploymentException("The connection attempt was abandoned");
}

std::shared_ptr<net::ssl::context> ConnectOperation::tlsContext() {
    if (tls_) return tls_;
    auto context = std::make_shared<net::ssl::context>(net::ssl::context::tls_client);
    SSL_CTX_set_min_proto_version(context->native_handle(), TLS1_2_VERSION);
    error_code error;
    if (options_.caFile.empty()) {
        context->set_default_verify_paths(error);
    } else {
        context->load_verify_file(options_.caFile, error);
    }
    if (error)
        throw DeploymentException("Cannot load the trusted certificates: " + error.message());
    context->set_verify_mode(net::ssl::verify_peer);
    tls_ = std::move(context);
    return tls_;
}

net::awaitable<std::shared_ptr<Session>> ConnectOperation::run() {
    WebSocketUri uri = uri_;
    for (int redirects = 0;; ++redirects) {
        // Not a conditional expression: GCC 12 destroys the result of a co_await inside one
        // twice.
        Outcome outcome;
        if (uri.secure()) {
            outcome = co_await attempt<TlsWs>(uri);
        } else {
            outcome = co_await attempt<PlainWs>(uri);
        }
        if (auto* session = std::get_if<std::shared_ptr<Session>>(&outcome))
            co_return std::move(*session);
        WebSocketUri next = std::get<WebSocketUri>(std::move(outcome));
        if (redirects >= options_.maxRedirects)
            throw DeploymentException("Too many redirects, the last to " + next.text());
        if (uri.secure() && !next.secure())
            throw DeploymentException("Refused a redirect out of TLS to " + next.text());
        uri = std::move(next);
    }
}

template <class Ws>
net::awaitable<ConnectOperation::Outcome> ConnectOperation::attempt(const WebSocketUri& uri) {
    checkAborted();
    const std::string& host = proxy_ ? proxy_->host() : uri.host();
    const std::uint16_t port = proxy_ ? proxy_->port() : uri.port();
    error_code error;

    tcp::resolver resolver(strand_);
    resolver_ = &resolver;
    auto endpoints = co_await resolver.async_resolve(host, std::to_string(port), awaitWith(error));
    resolver_ = nullptr;
    checkAborted();
    if (error) throw DeploymentException("Cannot resolve " + host + ": " + error.message());

    beast::tcp_stream tcp(strand_);
    stream_ = &tcp;
    co_await tcp.async_connect(endpoints, awaitWith(error));
    checkAborted();
    if (error)
        throw DeploymentException("Cannot connect to " + host + ":" + std::to_string(port) + ": " +
                                  error.message());
    if (proxy_) co_await tunnel(tcp, uri);

    std::unique_ptr<Ws> stream;
    std::shared_ptr<net::ssl::context> context;
    if constexpr (IS_TLS<Ws>) {
        context = tlsContext();
        stream = std::make_unique<Ws>(std::move(tcp), *context);
        stream_ = &beast::get_lowest_layer(*stream);
        SSL* ssl = stream->next_layer().native_handle();
        // The server must prove the name (or address) the URI gives; names go out for SNI.
        if (uri.hostIsAddress()) {
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), uri.host().c_str());
        } else {
            SSL_set_tlsext_host_name(ssl, uri.host().c_str());
            SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
            SSL_set1_host(ssl, uri.host().c_str());
        }
        co_await stream->next_layer().async_handshake(net::ssl::stream_base::client,
                                                      awaitWith(error));
        checkAborted();
        if (error) {
            std::string detail = error.message();
            const long verify = SSL_get_verify_result(ssl);
            if (verify != X509_V_OK)
                detail += " (" + std::string(X509_verify_cert_error_string(verify)) + ")";
            throw DeploymentException("TLS handshake with " + uri.host() + " failed: " + detail);
        }
    } else {
        stream = std::make_unique<Ws>(std::move(tcp));
        stream_ = &beast::get_lowest_layer(*stream);
    }

    // The caller bounds the opening handshake by abandoning the attempt.
    stream->set_option(
        ws::stream_base::timeout{ws::stream_base::none(), ws::stream_base::none(), false});
    stream->read_message_max(options_.maxMessageSize);
    ws::response_type response;
    co_await stream->async_handshake(response, uri.hostHeader(), uri.target(), awaitWith(error));
    checkAborted();
    if (error == ws::error::upgrade_declined) {
        const auto location = response[http::field::location];
        if (options_.followRedirects && isRedirect(response.result_int()) && !location.empty()) {
            try {
                co_return uri.resolve(std::string(location));
            } catch (const lang::IllegalArgumentException& bad) {
                throw DeploymentException(std::string("Bad redirect: ") + bad.what());
            }
        }
        throw DeploymentException("The server declined the WebSocket handshake: " +
                                  statusText(response));
    }
    if (error) throw DeploymentException("WebSocket handshake failed: " + error.message());

    stream_ = nullptr;
    beast::get_lowest_layer(*stream).expires_never();
    const std::chrono::milliseconds close = options_.closeTimeout;
    stream->set_option(ws::stream_base::timeout{
        close.count() > 0 ? std::chrono::duration_cast<std::chrono::steady_clock::duration>(close)
                          : ws::stream_base::none(),
        ws::stream_base::none(), false});
    auto session =
        std::make_shared<SessionImpl<Ws>>(runtime_, std::move(context), std::move(stream),
                                          endpoint_, uri.text(), options_.maxSessionIdleTimeout);
    session->start();
    co_return std::shared_ptr<Session>(std::move(session));
}

net::awaitable<void> ConnectOperation::tunnel(beast::tcp_stream& tcp, const WebSocketUri& uri) {
    http::request<http::empty_body> request{http::verb::connect, uri.authority(), 11};
    request.set(http::field::host, uri.authority());
    for (const auto& [name, value] : options_.proxyHeaders) request.set(name, value);
    error_code error;
    co_await http::async_write(tcp, request, awaitWith(error));
    checkAborted();
    if (error) throw DeploymentException("Cannot write to the proxy: " + error.message());

    beast::flat_buffer buffer;
    http::response_parser<http::empty_body> parser;
    parser.skip(true);  // an answer to CONNECT has no body
    co_await http::async_read(tcp, buffer, parser, awaitWith(error));
    checkAborted();
    if (error) throw DeploymentException("No answer from the proxy: " + error.message());
    const auto& answer = parser.get();
    if (answer.result_int() / 100 != 2)
        throw DeploymentException("The proxy refused the tunnel to " + uri.authority() + ": " +
                                  std::to_string(answer.result_int()) + " " +
                                  std::string(answer.reason()));
    // The server speaks only after the client; anything here did not come from it.
    if (buffer.size() != 0)
        throw DeploymentException("The proxy sent data before the tunnel opened");
}

}  // namespace platform::websocket
