// One agent executable run as a child process for end-to-end tests and the demo: its own
// arguments, working folder and environment additions, standard output and error kept in
// files. Destroying it kills a process still running (by its process id) and reaps it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace support::agent {

class AgentProcess {
  public:
    struct Options {
        std::filesystem::path executable;
        std::vector<std::string> arguments;
        std::filesystem::path workingDirectory;
        // Added to, or replacing in, the test's own environment.
        std::map<std::string, std::string> environment;
        // Where stdout and stderr go ("stdout.txt", "stderr.txt"); the working folder if empty.
        std::filesystem::path outputDirectory;
    };

    // Starts the process; throws std::runtime_error when it cannot.
    explicit AgentProcess(Options options);
    ~AgentProcess();
    AgentProcess(const AgentProcess&) = delete;
    AgentProcess& operator=(const AgentProcess&) = delete;

    pid_t pid() const { return pid_; }
    void signal(int signal) const;

    // How the process ended: an exit status, or the signal that ended it.
    struct Ending {
        std::optional<int> exitStatus;
        std::optional<int> signal;
    };
    // Nothing when it is still running after `timeout`.
    std::optional<Ending> waitForExit(std::chrono::milliseconds timeout);
    bool running();

    std::string standardOutput() const;
    std::string standardError() const;
    // Waits until the file's content contains `text`.
    static bool awaitText(const std::filesystem::path& file, const std::string& text,
                          std::chrono::milliseconds timeout);
    bool awaitOutput(const std::string& text, std::chrono::milliseconds timeout) const {
        return awaitText(stdoutFile_, text, timeout);
    }

    // The resident set of the process in kilobytes (VmRSS), or nothing when it has ended.
    std::optional<long> residentKilobytes() const;

  private:
    pid_t pid_ = -1;
    std::optional<Ending> ending_;
    std::filesystem::path stdoutFile_;
    std::filesystem::path stderrFile_;
};

}  // namespace support::agent
