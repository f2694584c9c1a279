// A throw-away agent installation for end-to-end tests and the demo: a folder with the
// configuration directory "config" and a "logs" folder beside it, filled with the files a test
// wants, and read back afterwards. Removed with everything in it when destroyed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace support::agent {

class AgentInstallation {
  public:
    AgentInstallation();
    ~AgentInstallation();
    AgentInstallation(const AgentInstallation&) = delete;
    AgentInstallation& operator=(const AgentInstallation&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path config() const { return root_ / "config"; }
    std::filesystem::path logs() const { return root_ / "logs"; }

    // Writes a file of the configuration directory with exactly these bytes.
    void write(const std::string& name, const std::string& bytes) const;
    void remove(const std::string& name) const;
    bool exists(const std::string& name) const;
    std::string read(const std::string& name) const;

    // "agent.properties" naming the server.
    void writeAgentProperties(const std::string& serverUrl) const;
    // "log.properties": a plain text file "agent.log" and an XML file "agent.xml", both down to
    // `level`, in the "logs" folder (given as an absolute path).
    void writeLogProperties(const std::string& level = "ALL") const;

    // The files in "logs" and the concatenation of their contents.
    std::vector<std::filesystem::path> logFiles() const;
    std::string logText() const;
    std::filesystem::path plainLog() const { return logs() / "agent.log"; }

  private:
    std::filesystem::path root_;
};

}  // namespace support::agent
