#include "support/http/TestHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <stdexcept>

namespace support::http {

namespace {

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

sockaddr_in socketAddress(const std::string& address, std::uint16_t port) {
    sockaddr_in socket{};
    socket.sin_family = AF_INET;
    socket.sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &socket.sin_addr) != 1) {
        throw std::invalid_argument("not an IPv4 address: " + address);
    }
    return socket;
}

int listenOn(const std::string& address, std::uint16_t port, int backlog, std::uint16_t& bound) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in socket = socketAddress(address, port);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&socket), sizeof socket) != 0 ||
        ::listen(fd, backlog) != 0) {
        const std::string error = std::strerror(errno);
        ::close(fd);
        throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port) + ": " +
                                 error);
    }
    socklen_t length = sizeof socket;
    getsockname(fd, reinterpret_cast<sockaddr*>(&socket), &length);
    bound = ntohs(socket.sin_port);
    return fd;
}

}  // namespace

const std::string* RecordedRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (equalsIgnoreCase(key, name)) return &value;
    }
    return nullptr;
}

std::size_t RecordedRequest::headerCount(std::string_view name) const {
    return static_cast<std::size_t>(
        std::count_if(headers.begin(), headers.end(),
                      [&](const auto& entry) { return equalsIgnoreCase(entry.first, name); }));
}

struct TestHttpServer::Connection {
    int fd = -1;
    SSL* tls = nullptr;
    std::size_t number = 0;
    std::string buffer;  // received, not yet parsed

    ~Connection() {
        if (tls) SSL_free(tls);
        if (fd >= 0) ::close(fd);
    }

    bool receive() {
        char chunk[16384];
        const long got =
            tls ? SSL_read(tls, chunk, sizeof chunk) : ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(got));
        return true;
    }

    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            const long sent = tls ? SSL_write(tls, bytes.data(), static_cast<int>(bytes.size()))
                                  : ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    // Reads until `count` bytes are buffered.
    bool fill(std::size_t count) {
        while (buffer.size() < count) {
            if (buffer.size() > (std::size_t{64} << 20) || !receive()) return false;
        }
        return true;
    }

    // The next line (without CRLF) of the buffer, reading as needed.
    bool line(std::string& out) {
        for (;;) {
            const std::size_t end = buffer.find("\r\n");
            if (end != std::string::npos) {
                out = buffer.substr(0, end);
                buffer.erase(0, end + 2);
                return true;
            }
            if (buffer.size() > (std::size_t{1} << 20) || !receive()) return false;
        }
    }

    bool readRequest(RecordedRequest& request) {
        std::size_t end;
        while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
            if (buffer.size() > (std::size_t{1} << 20) || !receive()) return false;
        }
        request.head = buffer.substr(0, end + 4);
        buffer.erase(0, end + 4);
        std::string_view head(request.head);
        const std::size_t lineEnd = head.find("\r\n");
        const std::string_view requestLine = head.substr(0, lineEnd);
        const std::size_t first = requestLine.find(' ');
        const std::size_t second = requestLine.rfind(' ');
        if (first == std::string_view::npos || second == first) return false;
        request.method = requestLine.substr(0, first);
        request.target = requestLine.substr(first + 1, second - first - 1);
        request.version = requestLine.substr(second + 1);
        std::string_view rest = head.substr(lineEnd + 2);
        while (!rest.empty() && !rest.starts_with("\r\n")) {
            const std::size_t next = rest.find("\r\n");
            const std::string_view field = rest.substr(0, next);
            rest.remove_prefix(next + 2);
            const std::size_t colon = field.find(':');
            if (colon == std::string_view::npos) return false;
            request.headers.emplace_back(std::string(field.substr(0, colon)),
                                         std::string(trimmed(field.substr(colon + 1))));
        }
        if (const std::string* chunked = request.header("Transfer-Encoding");
            chunked && equalsIgnoreCase(*chunked, "chunked")) {
            for (;;) {
                std::string size;
                if (!line(size)) return false;
                const std::size_t length = std::stoul(size, nullptr, 16);
                if (length == 0) {
                    std::string trailer;
                    do {
                        if (!line(trailer)) return false;
                    } while (!trailer.empty());
                    return true;
                }
                if (!fill(length + 2)) return false;
                request.body.append(buffer, 0, length);
                buffer.erase(0, length + 2);
            }
        }
        if (const std::string* length = request.header("Content-Length")) {
            const std::size_t count = std::stoul(*length);
            if (!fill(count)) return false;
            request.body = buffer.substr(0, count);
            buffer.erase(0, count);
        }
        return true;
    }
};

TestHttpServer::TestHttpServer(Handler handler, Options options)
    : handler_(std::move(handler)), address_(options.address), https_(options.tls != nullptr) {
    std::signal(SIGPIPE, SIG_IGN);
    if (options.tls) {
        SSL_CTX* context = SSL_CTX_new(TLS_server_method());
        if (!context ||
            SSL_CTX_use_certificate_chain_file(context, options.tls->certFile().c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(context, options.tls->keyFile().c_str(),
                                        SSL_FILETYPE_PEM) != 1) {
            SSL_CTX_free(context);
            throw std::runtime_error("test server: unusable TLS material");
        }
        SSL_CTX_set_alpn_select_cb(
            context,
            [](SSL*, const unsigned char**, unsigned char*, const unsigned char* in,
               unsigned int length, void* self) {
                std::string offer;
                for (unsigned int i = 0; i < length; i += 1 + in[i]) {
                    if (!offer.empty()) offer += ',';
                    offer.append(reinterpret_cast<const char*>(in + i + 1),
                                 std::min<unsigned int>(in[i], length - i - 1));
                }
                auto* server = static_cast<TestHttpServer*>(self);
                std::lock_guard lock(server->mutex_);
                server->alpnOffer_ = offer;
                return SSL_TLSEXT_ERR_NOACK;
            },
            this);
        tlsContext_ = context;
    }
    listener_ = listenOn(address_, options.port, 64, port_);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

TestHttpServer::~TestHttpServer() {
    stop();
    if (listener_ >= 0) ::close(listener_);
    SSL_CTX_free(static_cast<SSL_CTX*>(tlsContext_));
}

void TestHttpServer::stop() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        if (stopping_ && !acceptor_.joinable() && threads_.empty()) return;
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        for (const auto& connection : connections_) ::shutdown(connection->fd, SHUT_RDWR);
    }
    changed_.notify_all();
    if (acceptor_.joinable()) acceptor_.join();
    {
        std::lock_guard lock(mutex_);
        threads.swap(threads_);
    }
    for (std::thread& thread : threads) thread.join();
}

TestHttpServer::Handler TestHttpServer::routes(std::map<std::string, Reply> replies) {
    return [replies = std::move(replies)](const RecordedRequest& request) {
        const std::string path = request.target.substr(0, request.target.find('?'));
        auto found = replies.find(path);
        return found == replies.end() ? Reply::of(404, "not found") : found->second;
    };
}

std::string TestHttpServer::url(const std::string& path) const {
    return std::string(https_ ? "https" : "http") + "://" + address_ + ":" + std::to_string(port_) +
           path;
}

std::vector<RecordedRequest> TestHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::string TestHttpServer::lastAlpnOffer() const {
    std::lock_guard lock(mutex_);
    return alpnOffer_;
}

std::size_t TestHttpServer::requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

bool TestHttpServer::awaitRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= count; });
}

bool TestHttpServer::pauseFor(std::chrono::milliseconds pause) {
    std::unique_lock lock(mutex_);
    return !changed_.wait_for(lock, pause, [&] { return stopping_; });
}

void TestHttpServer::acceptLoop() {
    for (;;) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            continue;
        }
        auto connection = std::make_shared<Connection>();
        connection->fd = fd;
        connection->number = ++accepted_;
        const std::size_t open = ++open_;
        std::size_t peak = peak_.load();
        while (open > peak && !peak_.compare_exchange_weak(peak, open)) {
        }
        std::lock_guard lock(mutex_);
        if (stopping_) {
            --open_;
            return;
        }
        connections_.push_back(connection);
        threads_.emplace_back([this, connection] { serve(connection); });
    }
}

void TestHttpServer::serve(std::shared_ptr<Connection> connection) {
    auto finish = [&] {
        ::shutdown(connection->fd, SHUT_RDWR);
        --open_;
        std::lock_guard lock(mutex_);
        std::erase(connections_, connection);
    };
    if (tlsContext_) {
        connection->tls = SSL_new(static_cast<SSL_CTX*>(tlsContext_));
        SSL_set_fd(connection->tls, connection->fd);
        if (SSL_accept(connection->tls) != 1) {
            ERR_clear_error();
            finish();
            return;
        }
    }
    for (;;) {
        RecordedRequest request;
        request.connection = connection->number;
        if (!connection->readRequest(request)) break;
        {
            std::lock_guard lock(mutex_);
            requests_.push_back(request);
        }
        changed_.notify_all();
        const Reply reply = handler_(request);
        if (reply.silent) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopping_; });
            break;
        }
        bool written = true;
        for (const Reply::Part& part : reply.parts) {
            if (part.pauseBefore.count() > 0 && !pauseFor(part.pauseBefore)) {
                written = false;
                break;
            }
            if (!connection->send(part.bytes)) {
                written = false;
                break;
            }
        }
        const std::string* wantsClose = request.header("Connection");
        if (!written || reply.close || (wantsClose && equalsIgnoreCase(*wantsClose, "close"))) {
            break;
        }
    }
    finish();
}

UnansweredListener::UnansweredListener(const std::string& address) {
    listener_ = listenOn(address, 0, 0, port_);
    // With a backlog of 0 the kernel queues one connection; this one. Later SYNs are dropped.
    filler_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in socket = socketAddress(address, port_);
    if (::connect(filler_, reinterpret_cast<sockaddr*>(&socket), sizeof socket) != 0) {
        throw std::runtime_error("cannot fill the listener's backlog");
    }
}

UnansweredListener::~UnansweredListener() {
    ::close(filler_);
    ::close(listener_);
}

}  // namespace support::http
