#include "platform/eventlog/EventLog.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/lang/Exceptions.h"

namespace platform::eventlog {

namespace {

constexpr int FACILITY_DAEMON = 3;
constexpr int SEVERITY_ERROR = 3;
constexpr int SEVERITY_WARNING = 4;
// A syslog daemon that stalls must not stall every thread that logs a warning.
constexpr int SEND_TIMEOUT_SECONDS = 1;

// The longest prefix of at most `limit` bytes that does not end inside a UTF-8 sequence.
std::string_view cut(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// "<27>Mar  7 14:05:09 " in local time, with English month names as the syslog format has them.
std::string header(int priority) {
    static constexpr const char* MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "<%d>%s %2d %02d:%02d:%02d ", priority,
                  MONTHS[local.tm_mon % 12], local.tm_mday, local.tm_hour, local.tm_min,
                  local.tm_sec);
    return buffer;
}

[[noreturn]] void fail(const std::string& what, int error) {
    throw lang::IOException(what + ": " + std::strerror(error));
}

}  // namespace

std::filesystem::path EventLog::configuredSocket() {
    const char* value = std::getenv(std::string(SOCKET_VARIABLE).c_str());
    if (value && *value) return value;
    return std::string(DEFAULT_SOCKET);
}

EventLog::EventLog(std::string source, std::filesystem::path socket)
    : source_(std::move(source)), socket_(std::move(socket)) {}

EventLog::~EventLog() {
    std::lock_guard lock(mutex_);
    closeLocked();
}

void EventLog::connectLocked() {
    const std::string path = socket_.string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path)
        throw lang::IOException("Event log socket path is not usable: " + path);
    std::memcpy(address.sun_path, path.data(), path.size());
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) fail("Cannot open the event log socket", errno);
    timeval timeout{SEND_TIMEOUT_SECONDS, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        fail("Cannot connect to the event log at " + path, error);
    }
    fd_ = fd;
}

void EventLog::closeLocked() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void EventLog::report(EventType type, std::string_view text) {
    const int severity = type == EventType::ERROR ? SEVERITY_ERROR : SEVERITY_WARNING;
    std::string datagram = header(FACILITY_DAEMON * 8 + severity);
    datagram += source_;
    datagram += '[';
    datagram += std::to_string(::getpid());
    datagram += "]: ";
    datagram += cut(text, MAX_TEXT_BYTES);

    std::lock_guard lock(mutex_);
    for (int attempt = 0;; ++attempt) {
        if (fd_ < 0) connectLocked();
        if (::send(fd_, datagram.data(), datagram.size(), MSG_NOSIGNAL) >= 0) return;
        const int error = errno;
        closeLocked();
        // A daemon that restarted has a new socket at the same path: connect once more.
        const bool reconnect = error == ECONNREFUSED || error == ENOTCONN || error == ENOENT;
        if (!reconnect || attempt > 0)
            fail("Cannot write to the event log at " + socket_.string(), error);
    }
}

}  // namespace platform::eventlog
