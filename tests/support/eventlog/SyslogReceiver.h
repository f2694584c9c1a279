// A syslog daemon stand-in for tests: a datagram socket bound in a private temporary folder,
// from which tests read the entries an event log wrote, parsed into their parts.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace support::eventlog {

struct SyslogEntry {
    int priority = -1;       // facility * 8 + severity
    std::string timestamp;   // "Mar  7 14:05:09"
    std::string identifier;  // the text before "[pid]: "
    long pid = -1;
    std::string text;
    std::string raw;
};

class SyslogReceiver {
  public:
    // Binds <temporary folder>/log; throws std::runtime_error when it cannot.
    SyslogReceiver();
    // Closes the socket and removes the folder.
    ~SyslogReceiver();
    SyslogReceiver(const SyslogReceiver&) = delete;
    SyslogReceiver& operator=(const SyslogReceiver&) = delete;

    const std::filesystem::path& socketPath() const { return socket_; }

    // The next datagram, or nothing after `timeout`.
    std::optional<SyslogEntry> next(
        std::chrono::milliseconds timeout = std::chrono::milliseconds(2000));
    // Every datagram that arrives until nothing has come for `quiet`.
    std::vector<SyslogEntry> drain(
        std::chrono::milliseconds quiet = std::chrono::milliseconds(200));

    // Closes and binds the socket again, as a restarted daemon does.
    void rebind();

    // The parts of one datagram; a malformed one keeps only `raw`.
    static SyslogEntry parse(std::string datagram);

  private:
    void bind();

    std::filesystem::path folder_;
    std::filesystem::path socket_;
    int fd_ = -1;
};

}  // namespace support::eventlog
