#include "support/proxy/FakeProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace support::proxy {

namespace {

constexpr std::size_t MAX_HEAD_BYTES = 64 * 1024;

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Connects to "host:port" when host is an IPv4 address on 127.0.0.0/8; -1 otherwise.
int connectLoopback(std::string_view authority) {
    const std::size_t colon = authority.rfind(':');
    if (colon == std::string_view::npos) return -1;
    const std::string host(authority.substr(0, colon));
    const std::string port(authority.substr(colon + 1));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) return -1;
    if ((ntohl(address.sin_addr.s_addr) >> 24) != 127) return -1;
    if (port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string::npos) {
        return -1;
    }
    address.sin_port = htons(static_cast<std::uint16_t>(std::stoul(port)));
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Copies bytes both ways until either side ends.
void relay(int a, int b) {
    char buffer[16384];
    for (;;) {
        pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].revents == 0) continue;
            const ssize_t got = ::recv(fds[i].fd, buffer, sizeof buffer, 0);
            if (got <= 0) return;
            if (!sendAll(fds[1 - i].fd, std::string_view(buffer, static_cast<std::size_t>(got)))) {
                return;
            }
        }
    }
}

struct Head {
    std::string method;
    std::string target;
    std::string version;
    std::vector<std::pair<std::string, std::string>> headers;

    const std::string* header(std::string_view name) const {
        for (const auto& [key, value] : headers) {
            if (equalsIgnoreCase(key, name)) return &value;
        }
        return nullptr;
    }
};

bool parseHead(std::string_view text, Head& head) {
    const std::size_t lineEnd = text.find("\r\n");
    const std::string_view line = text.substr(0, lineEnd);
    const std::size_t first = line.find(' ');
    const std::size_t second = line.find(' ', first + 1);
    if (first == std::string_view::npos || second == std::string_view::npos) return false;
    head.method = line.substr(0, first);
    head.target = line.substr(first + 1, second - first - 1);
    head.version = line.substr(second + 1);
    for (std::size_t pos = lineEnd + 2; pos < text.size();) {
        const std::size_t end = text.find("\r\n", pos);
        const std::string_view field = text.substr(pos, end - pos);
        pos = end == std::string_view::npos ? text.size() : end + 2;
        const std::size_t colon = field.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view value = field.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
            value.remove_prefix(1);
        }
        head.headers.emplace_back(field.substr(0, colon), value);
    }
    return true;
}

}  // namespace

std::string FakeProxy::basicCredentials(const std::string& user, const std::string& password) {
    static constexpr char ALPHABET[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::string plain = user + ":" + password;
    std::string encoded;
    for (std::size_t i = 0; i < plain.size(); i += 3) {
        std::uint32_t group = static_cast<unsigned char>(plain[i]) << 16;
        if (i + 1 < plain.size()) group |= static_cast<unsigned char>(plain[i + 1]) << 8;
        if (i + 2 < plain.size()) group |= static_cast<unsigned char>(plain[i + 2]);
        encoded += ALPHABET[group >> 18 & 63];
        encoded += ALPHABET[group >> 12 & 63];
        encoded += i + 1 < plain.size() ? ALPHABET[group >> 6 & 63] : '=';
        encoded += i + 2 < plain.size() ? ALPHABET[group & 63] : '=';
    }
    return "Basic " + encoded;
}

FakeProxy::FakeProxy(std::string user, std::string password)
    : expected_(user.empty() ? std::string() : basicCredentials(user, password)) {
    std::signal(SIGPIPE, SIG_IGN);
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (listener_ < 0 ||
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0) {
        throw std::runtime_error(std::string("fake proxy cannot listen: ") + std::strerror(errno));
    }
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

FakeProxy::~FakeProxy() {
    stop();
    ::close(listener_);
}

std::vector<FakeProxy::Seen> FakeProxy::requests() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

void FakeProxy::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
    }
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        threads.swap(threads_);
    }
    for (std::thread& thread : threads) thread.join();
}

int FakeProxy::track(int fd) {
    std::lock_guard lock(mutex_);
    if (stopping_) {
        ::close(fd);
        return -1;
    }
    open_.insert(fd);
    return fd;
}

void FakeProxy::untrack(int fd) {
    if (fd < 0) return;
    std::lock_guard lock(mutex_);
    open_.erase(fd);
    ::close(fd);
}

void FakeProxy::acceptLoop() {
    for (;;) {
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            continue;
        }
        std::lock_guard lock(mutex_);
        if (stopping_) {
            ::close(client);
            return;
        }
        open_.insert(client);
        threads_.emplace_back([this, client] { serve(client); });
    }
}

void FakeProxy::serve(int client) {
    std::string buffer;
    char chunk[4096];
    for (;;) {
        std::size_t headEnd;
        while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t got = ::recv(client, chunk, sizeof chunk, 0);
            if (got <= 0 || buffer.size() > MAX_HEAD_BYTES) return untrack(client);
            buffer.append(chunk, static_cast<std::size_t>(got));
        }
        Head head;
        if (!parseHead(std::string_view(buffer).substr(0, headEnd), head)) return untrack(client);
        buffer.erase(0, headEnd + 4);
        std::size_t bodyLength = 0;
        if (const std::string* length = head.header("Content-Length"))
            bodyLength = std::stoul(*length);
        while (buffer.size() < bodyLength) {
            const ssize_t got = ::recv(client, chunk, sizeof chunk, 0);
            if (got <= 0) return untrack(client);
            buffer.append(chunk, static_cast<std::size_t>(got));
        }
        const std::string body = buffer.substr(0, bodyLength);
        buffer.erase(0, bodyLength);

        const std::string* credentials = head.header("Proxy-Authorization");
        const bool admitted = expected_.empty() || (credentials && *credentials == expected_);
        {
            std::lock_guard lock(mutex_);
            seen_.push_back({head.method, head.target,
                             credentials ? std::optional<std::string>(*credentials) : std::nullopt,
                             admitted});
        }
        if (!admitted) {
            const std::string refusal =
                "HTTP/1.1 407 Proxy Authentication Required\r\n"
                "Proxy-Authenticate: Basic realm=\"fake proxy\"\r\n"
                "Content-Length: 0\r\n\r\n";
            if (!sendAll(client, refusal)) return untrack(client);
            continue;
        }

        std::string authority;
        std::string path;
        if (head.method == "CONNECT") {
            authority = head.target;
        } else if (head.target.starts_with("http://")) {
            const std::size_t slash = head.target.find('/', 7);
            authority = head.target.substr(7, slash - 7);
            path = slash == std::string::npos ? "/" : head.target.substr(slash);
            if (authority.find(':') == std::string::npos) authority += ":80";
        }
        const int origin = authority.empty() ? -1 : connectLoopback(authority);
        if (origin < 0) {
            sendAll(client,
                    "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            return untrack(client);
        }
        if (track(origin) < 0) return untrack(client);
        if (head.method == "CONNECT") {
            if (sendAll(client, "HTTP/1.1 200 Connection established\r\n\r\n") &&
                (buffer.empty() || sendAll(origin, buffer))) {
                relay(client, origin);
            }
        } else {
            std::string forwarded = head.method + " " + path + " " + head.version + "\r\n";
            for (const auto& [name, value] : head.headers) {
                if (equalsIgnoreCase(name, "Proxy-Authorization") ||
                    equalsIgnoreCase(name, "Proxy-Connection") ||
                    equalsIgnoreCase(name, "Connection")) {
                    continue;
                }
                forwarded += name + ": " + value + "\r\n";
            }
            forwarded += "Connection: close\r\n\r\n" + body;
            // The origin closes after its answer, which ends the relay and this connection.
            if (sendAll(origin, forwarded)) relay(client, origin);
        }
        untrack(origin);
        return untrack(client);
    }
}

}  // namespace support::proxy
