#include "support/websocket/TestWebSocketServer.h"

#include <openssl/ssl.h>

#include <deque>
#include <stdexcept>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

namespace support::websocket {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ws = beast::websocket;
using boost::system::error_code;
using net::ip::tcp;

namespace {

// What is known of one accepted connection; guarded by the server's mutex.
struct Record {
    HandshakeRequest request;
    std::vector<Frame> frames;
    std::optional<CloseFrame> close;
    bool closed = false;
};

class Connection {
  public:
    virtual ~Connection() = default;
    virtual void send(bool text, std::string payload) = 0;
    virtual void close(std::uint16_t code, std::string reason) = 0;
    virtual void abort() = 0;
};

}  // namespace

struct TestWebSocketServer::Impl {
    Options options;
    // Before the context: TLS streams inside its handlers refer to it.
    std::optional<net::ssl::context> tls;
    net::io_context io{1};
    tcp::acceptor acceptor{io};
    std::thread thread;

    mutable std::mutex mutex;  // taken alone; guards the fields below
    mutable std::condition_variable changed;
    std::vector<HandshakeRequest> handshakes;
    std::size_t tcpConnections = 0;
    std::vector<std::shared_ptr<Record>> records;
    std::vector<std::shared_ptr<Connection>> connections;

    // Only on the server's thread: the timers silent handshakes wait on.
    std::vector<net::steady_timer*> silent;

    template <class Predicate>
    bool await(std::chrono::milliseconds timeout, Predicate ready) const {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, ready);
    }

    // The client may see its handshake answered before the server has listed the connection:
    // whatever names a connection waits a little for it.
    std::shared_ptr<Connection> connection(std::size_t index) {
        std::unique_lock lock(mutex);
        if (!changed.wait_for(lock, std::chrono::seconds(10),
                              [&] { return index < connections.size(); }))
            throw std::out_of_range("no such connection");
        return connections[index];
    }
    std::shared_ptr<Record> record(std::unique_lock<std::mutex>& lock, std::size_t index) const {
        if (!changed.wait_for(lock, std::chrono::seconds(10),
                              [&] { return index < records.size(); }))
            throw std::out_of_range("no such connection");
        return records[index];
    }

    net::awaitable<void> acceptLoop();
    net::awaitable<void> serve(tcp::socket socket);
    template <class Stream>
    net::awaitable<void> serveStream(Stream stream, std::string serverName);
};

namespace {

template <class Stream>
class WsConnection final : public Connection,
                           public std::enable_shared_from_this<WsConnection<Stream>> {
  public:
    WsConnection(Stream stream, std::shared_ptr<Record> record, std::mutex& mutex,
                 std::condition_variable& changed)
        : ws_(std::move(stream)), record_(std::move(record)), mutex_(mutex), changed_(changed) {
        ws_.set_option(
            ws::stream_base::timeout{ws::stream_base::none(), ws::stream_base::none(), false});
        ws_.read_message_max(0);
    }

    ws::stream<Stream>& ws() { return ws_; }

    net::awaitable<void> readLoop() {
        for (;;) {
            beast::flat_buffer buffer;
            error_code error;
            co_await ws_.async_read(buffer, net::redirect_error(net::use_awaitable, error));
            std::lock_guard lock(mutex_);
            if (error) {
                if (error == ws::error::closed) {
                    record_->close =
                        CloseFrame{ws_.reason().code, std::string(ws_.reason().reason.c_str())};
                }
                record_->closed = true;
                changed_.notify_all();
                co_return;
            }
            record_->frames.push_back(
                Frame{ws_.got_text(), beast::buffers_to_string(buffer.data())});
            changed_.notify_all();
        }
    }

    void send(bool text, std::string payload) override {
        net::post(ws_.get_executor(),
                  [self = this->shared_from_this(), text, payload = std::move(payload)]() mutable {
                      self->queue_.push_back(Outgoing{false, text, std::move(payload), {}});
                      self->pump();
                  });
    }

    void close(std::uint16_t code, std::string reason) override {
        net::post(ws_.get_executor(), [self = this->shared_from_this(), code,
                                       reason = std::move(reason)]() mutable {
            self->queue_.push_back(Outgoing{
                true, false, {}, ws::close_reason(static_cast<ws::close_code>(code), reason)});
            self->pump();
        });
    }

    void abort() override {
        net::post(ws_.get_executor(), [self = this->shared_from_this()] {
            auto& socket = beast::get_lowest_layer(self->ws_).socket();
            error_code ignored;
            socket.set_option(net::socket_base::linger(true, 0), ignored);
            socket.close(ignored);
        });
    }

  private:
    struct Outgoing {
        bool close;
        bool text;
        std::string payload;
        ws::close_reason reason;
    };

    void pump() {
        if (writing_ || queue_.empty()) return;
        writing_ = true;
        auto self = this->shared_from_this();
        Outgoing& next = queue_.front();
        if (next.close) {
            ws_.async_close(next.reason, [self](error_code) { self->written(); });
        } else {
            ws_.text(next.text);
            ws_.async_write(net::buffer(next.payload),
                            [self](error_code, std::size_t) { self->written(); });
        }
    }

    void written() {
        writing_ = false;
        queue_.pop_front();
        pump();
    }

    ws::stream<Stream> ws_;
    std::shared_ptr<Record> record_;
    std::mutex& mutex_;  // the server's
    std::condition_variable& changed_;
    std::deque<Outgoing> queue_;
    bool writing_ = false;
};

}  // namespace

net::awaitable<void> TestWebSocketServer::Impl::acceptLoop() {
    for (;;) {
        error_code error;
        tcp::socket socket =
            co_await acceptor.async_accept(net::redirect_error(net::use_awaitable, error));
        if (error) co_return;
        {
            std::lock_guard lock(mutex);
            ++tcpConnections;
            changed.notify_all();
        }
        net::co_spawn(io, serve(std::move(socket)), net::detached);
    }
}

net::awaitable<void> TestWebSocketServer::Impl::serve(tcp::socket socket) {
    try {
        if (tls) {
            beast::ssl_stream<beast::tcp_stream> stream(std::move(socket), *tls);
            co_await stream.async_handshake(net::ssl::stream_base::server, net::use_awaitable);
            const char* name =
                SSL_get_servername(stream.native_handle(), TLSEXT_NAMETYPE_host_name);
            co_await serveStream(std::move(stream), name ? name : "");
        } else {
            co_await serveStream(beast::tcp_stream(std::move(socket)), "");
        }
    } catch (const std::exception&) {
        // The client went away or failed the TLS handshake: nothing more to serve.
    }
}

template <class Stream>
net::awaitable<void> TestWebSocketServer::Impl::serveStream(Stream stream, std::string serverName) {
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    co_await http::async_read(stream, buffer, request, net::use_awaitable);
    HandshakeRequest recorded;
    recorded.target = std::string(request.target());
    for (const auto& field : request) {
        std::string name(field.name_string());
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        recorded.headers[name] = std::string(field.value());
    }
    recorded.serverName = std::move(serverName);
    {
        std::lock_guard lock(mutex);
        handshakes.push_back(recorded);
        changed.notify_all();
    }
    const HandshakeAnswer answer =
        options.handshake ? options.handshake(recorded) : HandshakeAnswer::accept();

    switch (answer.kind) {
        case HandshakeAnswer::REDIRECT:
        case HandshakeAnswer::REFUSE: {
            http::response<http::string_body> response{static_cast<http::status>(answer.status),
                                                       11};
            if (!answer.location.empty()) response.set(http::field::location, answer.location);
            response.set(http::field::connection, "close");
            response.prepare_payload();
            co_await http::async_write(stream, response, net::use_awaitable);
            error_code ignored;
            beast::get_lowest_layer(stream).socket().shutdown(tcp::socket::shutdown_both, ignored);
            co_return;
        }
        case HandshakeAnswer::NEVER_ANSWER: {
            net::steady_timer timer(io, net::steady_timer::time_point::max());
            silent.push_back(&timer);
            error_code ignored;
            co_await timer.async_wait(net::redirect_error(net::use_awaitable, ignored));
            std::erase(silent, &timer);
            co_return;
        }
        case HandshakeAnswer::ACCEPT:
            break;
    }

    auto record = std::make_shared<Record>();
    record->request = recorded;
    auto connection =
        std::make_shared<WsConnection<Stream>>(std::move(stream), record, mutex, changed);
    co_await connection->ws().async_accept(request, net::use_awaitable);
    {
        std::lock_guard lock(mutex);
        records.push_back(record);
        connections.push_back(connection);
        changed.notify_all();
    }
    co_await connection->readLoop();
}

TestWebSocketServer::TestWebSocketServer(Options options) : impl_(std::make_unique<Impl>()) {
    impl_->options = std::move(options);
    if (impl_->options.tls) {
        tls_ = true;
        impl_->tls.emplace(net::ssl::context::tls_server);
        impl_->tls->use_certificate_chain_file(impl_->options.tls->certFile());
        impl_->tls->use_private_key_file(impl_->options.tls->keyFile(), net::ssl::context::pem);
    }
    const tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), 0);
    impl_->acceptor.open(endpoint.protocol());
    impl_->acceptor.set_option(net::socket_base::reuse_address(true));
    impl_->acceptor.bind(endpoint);
    impl_->acceptor.listen();
    port_ = impl_->acceptor.local_endpoint().port();
    net::co_spawn(impl_->io, impl_->acceptLoop(), net::detached);
    impl_->thread = std::thread([this] { impl_->io.run(); });
}

TestWebSocketServer::~TestWebSocketServer() {
    stop();
}

void TestWebSocketServer::stop() {
    if (!impl_->thread.joinable()) return;
    net::post(impl_->io, [this] {
        error_code ignored;
        impl_->acceptor.close(ignored);
        for (net::steady_timer* timer : impl_->silent) timer->cancel();
        std::vector<std::shared_ptr<Connection>> connections;
        {
            std::lock_guard lock(impl_->mutex);
            connections = impl_->connections;
        }
        for (auto& connection : connections) connection->abort();
        // Let the aborts run, then stop: what is still pending is destroyed with the context.
        net::post(impl_->io, [this] { impl_->io.stop(); });
    });
    impl_->thread.join();
}

std::string TestWebSocketServer::url(const std::string& path, const std::string& host) const {
    return std::string(tls_ ? "wss://" : "ws://") + host + ":" + std::to_string(port_) + path;
}

std::vector<HandshakeRequest> TestWebSocketServer::handshakes() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->handshakes;
}

bool TestWebSocketServer::awaitHandshakes(std::size_t count,
                                          std::chrono::milliseconds timeout) const {
    return impl_->await(timeout, [&] { return impl_->handshakes.size() >= count; });
}

std::size_t TestWebSocketServer::tcpConnections() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->tcpConnections;
}

std::size_t TestWebSocketServer::connectionCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->records.size();
}

bool TestWebSocketServer::awaitConnections(std::size_t count,
                                           std::chrono::milliseconds timeout) const {
    return impl_->await(timeout, [&] { return impl_->records.size() >= count; });
}

HandshakeRequest TestWebSocketServer::request(std::size_t connection) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->record(lock, connection)->request;
}

std::vector<Frame> TestWebSocketServer::frames(std::size_t connection) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->record(lock, connection)->frames;
}

bool TestWebSocketServer::awaitFrames(std::size_t connection, std::size_t count,
                                      std::chrono::milliseconds timeout) const {
    return impl_->await(timeout, [&] {
        return connection < impl_->records.size() &&
               impl_->records[connection]->frames.size() >= count;
    });
}

std::optional<CloseFrame> TestWebSocketServer::closeReceived(std::size_t connection) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->record(lock, connection)->close;
}

bool TestWebSocketServer::closed(std::size_t connection) const {
    std::unique_lock lock(impl_->mutex);
    return impl_->record(lock, connection)->closed;
}

bool TestWebSocketServer::awaitClosed(std::size_t connection,
                                      std::chrono::milliseconds timeout) const {
    return impl_->await(timeout, [&] {
        return connection < impl_->records.size() && impl_->records[connection]->closed;
    });
}

void TestWebSocketServer::sendText(std::size_t connection, std::string text) {
    impl_->connection(connection)->send(true, std::move(text));
}

void TestWebSocketServer::sendBinary(std::size_t connection, std::vector<std::uint8_t> bytes) {
    impl_->connection(connection)->send(false, std::string(bytes.begin(), bytes.end()));
}

void TestWebSocketServer::close(std::size_t connection, std::uint16_t code, std::string reason) {
    impl_->connection(connection)->close(code, std::move(reason));
}

void TestWebSocketServer::abort(std::size_t connection) {
    impl_->connection(connection)->abort();
}

}  // namespace support::websocket
