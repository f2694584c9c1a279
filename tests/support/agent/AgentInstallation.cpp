#include "support/agent/AgentInstallation.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace support::agent {

AgentInstallation::AgentInstallation() {
    std::string pattern = (std::filesystem::temp_directory_path() / "agent-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    std::filesystem::create_directories(config());
    std::filesystem::create_directories(logs());
}

AgentInstallation::~AgentInstallation() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

void AgentInstallation::write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(config() / name, std::ios::binary | std::ios::trunc);
    out << bytes;
    if (!out) throw std::runtime_error("cannot write " + name);
}

void AgentInstallation::remove(const std::string& name) const {
    std::filesystem::remove(config() / name);
}

bool AgentInstallation::exists(const std::string& name) const {
    return std::filesystem::exists(config() / name);
}

std::string AgentInstallation::read(const std::string& name) const {
    std::ifstream in(config() / name, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void AgentInstallation::writeAgentProperties(const std::string& serverUrl) const {
    write("agent.properties", "agent.server.url=" + serverUrl +
                                  "\n"
                                  "agent.server.reconnectinterval=20000\n"
                                  "agent.logger.stacksize=100\n"
                                  "agent.logger.pushlevel=WARNING\n");
}

void AgentInstallation::writeLogProperties(const std::string& level) const {
    write("log.properties", "logging.directory=" + logs().string() +
                                "\n"
                                "logging.handler.plain.filename=agent.log\n"
                                "logging.handler.plain.level=" +
                                level +
                                "\n"
                                "logging.handler.plain.limit=0\n"
                                "logging.handler.plain.count=1\n"
                                "logging.handler.xml.filename=agent.xml\n"
                                "logging.handler.xml.level=" +
                                level +
                                "\n"
                                "logging.handler.xml.format=XML\n"
                                "logging.handler.xml.limit=0\n"
                                "logging.handler.xml.count=1\n");
}

std::vector<std::filesystem::path> AgentInstallation::logFiles() const {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(logs()))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::string AgentInstallation::logText() const {
    std::string text;
    for (const auto& file : logFiles()) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        text += content.str();
    }
    return text;
}

}  // namespace support::agent
