#include "support/eventlog/SyslogReceiver.h"

#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <string_view>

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
    // "<PRI>Mmm dd hh:mm:ss IDENT[PID]: TEXT"
    SyslogEntry entry;
    const std::string_view d(datagram);
    const std::size_t close = d.find('>');
    const bool digits = close != std::string_view::npos && close >= 2 && close <= 4 &&
                        d[0] == '<' &&
                        d.substr(1, close - 1).find_first_not_of("0123456789") ==
                            std::string_view::npos;
    const std::size_t stamp = close + 1;
    if (digits && d.size() > stamp + 16 && d[stamp + 15] == ' ') {
        const std::size_t open = d.find('[', stamp + 16);
        const std::size_t end = open == std::string_view::npos ? open : d.find("]: ", open);
        if (end != std::string_view::npos &&
            d.substr(open + 1, end - open - 1).find_first_not_of("0123456789") ==
                std::string_view::npos &&
            end > open + 1) {
            entry.priority = std::stoi(std::string(d.substr(1, close - 1)));
            entry.timestamp = std::string(d.substr(stamp, 15));
            entry.identifier = std::string(d.substr(stamp + 16, open - stamp - 16));
            entry.pid = std::stol(std::string(d.substr(open + 1, end - open - 1)));
            entry.text = std::string(d.substr(end + 3));
        }
    }
    entry.raw = std::move(datagram);
    return entry;
}

}  // namespace support::eventlog
