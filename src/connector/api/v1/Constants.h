// The fixed texts of the server link: the two cancel commands and the host-identity keys of the
// credentials.
#pragma once

#include <string_view>

namespace connector::api::v1 {

class Constants {
  public:
    Constants() = delete;

    // A cancel frame that stops every running task.
    static constexpr std::string_view ALL_TASKS = "ALL_TASKS";
    // A cancel frame that ends the agent process.
    static constexpr std::string_view SHUTDOWN = "SHUTDOWN";
    // Credentials key of the host's IPv4 addresses.
    static constexpr std::string_view AGENT_IP = "AGENT_IP";
    // Credentials key of the host's names.
    static constexpr std::string_view AGENT_HOSTNAME = "AGENT_HOSTNAME";
};

}  // namespace connector::api::v1
