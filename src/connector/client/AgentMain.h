// The console entry, for a plain process: one optional argument, the configuration directory
// ("." without it). After a successful start a shutdown hook runs the stop sequence when the
// process ends (a termination signal, or the server's "SHUTDOWN").
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "connector/client/AgentService.h"

namespace connector::client {

class AgentMain {
  public:
    static constexpr std::string_view USAGE = "Usage: corvanta-agent-console [rootPath]";

    AgentMain() = delete;

    // Prints the usage line unless there is exactly one argument, starts the agent for the
    // first argument (further ones are ignored) and registers the hook. A start-up failure
    // leaves with its exception. Returns the service it started.
    static std::shared_ptr<AgentService> main(const std::vector<std::string>& args);
};

}  // namespace connector::client
