// The host's event log: error and warning entries under a fixed source name. On Linux the
// entries are syslog datagrams (facility daemon) sent to the local syslog socket, with the source
// as identifier and the text always carried as data, never as a format. The socket path is an
// installation setting, because not every machine runs a syslog daemon on /dev/log:
//   CORVANTA_AGENT_EVENTLOG_SOCKET   (default /dev/log; unset or empty means the default)
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

namespace platform::eventlog {

class EventLog {
  public:
    enum class EventType { ERROR, WARNING };

    static constexpr std::string_view SOCKET_VARIABLE = "CORVANTA_AGENT_EVENTLOG_SOCKET";
    static constexpr std::string_view DEFAULT_SOCKET = "/dev/log";
    // Longer texts are cut (at a character boundary): the size of the largest entry common
    // event logs keep, and far below what a datagram socket refuses.
    static constexpr std::size_t MAX_TEXT_BYTES = 32 * 1024;

    // The socket path the environment gives now.
    static std::filesystem::path configuredSocket();

    explicit EventLog(std::string source, std::filesystem::path socket = configuredSocket());
    ~EventLog();
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    const std::string& getSource() const noexcept { return source_; }
    const std::filesystem::path& getSocket() const noexcept { return socket_; }

    // Writes one entry; throws platform::lang::IOException when the log cannot take it. Safe
    // from any thread; a log that went away (a restarted daemon) is reconnected once.
    void report(EventType type, std::string_view text);

  private:
    void connectLocked();
    void closeLocked() noexcept;

    const std::string source_;
    const std::filesystem::path socket_;
    std::mutex mutex_;  // guards fd_; taken alone
    int fd_ = -1;
};

}  // namespace platform::eventlog
