// One connection attempt of a WebSocket client, run as a coroutine on its own strand: name
// resolution, TCP connect, the proxy tunnel, TLS with certificate and name checks, and the
// opening handshake, again for every redirect that is followed. It ends with an open session
// or a DeploymentException in its promise; abort() ends it early.
#pragma once

#include <future>
#include <memory>
#include <optional>
#include <variant>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include "platform/websocket/Endpoint.h"
#include "platform/websocket/HttpProxy.h"
#include "platform/websocket/IoRuntime.h"
#include "platform/websocket/WebSocketClient.h"
#include "platform/websocket/WebSocketUri.h"

namespace platform::websocket {

class ConnectOperation : public std::enable_shared_from_this<ConnectOperation> {
  public:
    ConnectOperation(std::shared_ptr<IoRuntime> runtime, const WebSocketClient::Options& options,
                     std::optional<HttpProxy> proxy, WebSocketUri uri,
                     std::shared_ptr<Endpoint> endpoint);

    std::future<std::shared_ptr<Session>> start();
    // From any thread: a step in progress fails and no further step starts.
    void abort();

  private:
    using Strand = boost::asio::strand<boost::asio::io_context::executor_type>;
    using Outcome = std::variant<std::shared_ptr<Session>, WebSocketUri>;  // session or redirect

    boost::asio::awaitable<std::shared_ptr<Session>> run();
    template <class Ws>
    boost::asio::awaitable<Outcome> attempt(const WebSocketUri& uri);
    boost::asio::awaitable<void> tunnel(boost::beast::tcp_stream& tcp, const WebSocketUri& uri);
    std::shared_ptr<boost::asio::ssl::context> tlsContext();
    void checkAborted() const;

    std::shared_ptr<IoRuntime> runtime_;
    Strand strand_;
    const WebSocketClient::Options options_;  // a copy: the client may go first
    std::optional<HttpProxy> proxy_;
    WebSocketUri uri_;
    std::shared_ptr<Endpoint> endpoint_;
    std::promise<std::shared_ptr<Session>> promise_;
    std::shared_ptr<boost::asio::ssl::context> tls_;
    // Only on the strand: what abort() cancels.
    bool aborted_ = false;
    boost::asio::ip::tcp::resolver* resolver_ = nullptr;
    boost::beast::tcp_stream* stream_ = nullptr;
};

}  // namespace platform::websocket
