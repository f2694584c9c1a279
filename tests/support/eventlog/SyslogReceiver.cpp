#include "support/eventlog/SyslogReceiver.h"

#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <regex>
#include <stdexcept>

namespace support::eventlog {

SyslogReceiver::SyslogReceiver() {
    std::string pattern = (std::filesystem::temp_directory_path() / "syslog-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    socket_ = folder_ / "log";
    bind();
}

SyslogReceiver::~SyslogReceiver() {
    if (fd_ >= 0) ::close(fd_);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
}

void SyslogReceiver::bind() {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw std::runtime_error("socket failed");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socket_.string();
    if (path.size() >= sizeof address.sun_path) throw std::runtime_error("socket path too long");
    std::memcpy(address.sun_path, path.data(), path.size());
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("bind " + path + ": " + std::strerror(errno));
    int size = 1 << 20;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}

void SyslogReceiver::rebind() {
    ::close(fd_);
    fd_ = -1;
    std::filesystem::remove(socket_);
    bind();
}

std::optional<SyslogEntry> SyslogReceiver::next(std::chrono::milliseconds timeout) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
    std::string buffer(256 * 1024, '\0');
    const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
    if (n < 0) return std::nullopt;
    buffer.resize(static_cast<std::size_t>(n));
    return parse(std::move(buffer));
}

std::vector<SyslogEntry> SyslogReceiver::drain(std::chrono::milliseconds quiet) {
    std::vector<SyslogEntry> entries;
    while (auto entry = next(quiet)) entries.push_back(std::move(*entry));
    return entries;
}

SyslogEntry SyslogReceiver::parse(std::string datagram) {
    static const std::regex FORMAT(
        R"(^<(\d{1,3})>([A-Z][a-z]{2} [ 123]\d \d\d:\d\d:\d\d) ([^\[\]: ]+)\[(\d+)\]: )");
    SyslogEntry entry;
    std::smatch match;
    if (std::regex_search(datagram, match, FORMAT)) {
        entry.priority = std::stoi(match[1]);
        entry.timestamp = match[2];
        entry.identifier = match[3];
        entry.pid = std::stol(match[4]);
        entry.text = datagram.substr(static_cast<std::size_t>(match.length(0)));
    }
    entry.raw = std::move(datagram);
    return entry;
}

}  // namespace support::eventlog
