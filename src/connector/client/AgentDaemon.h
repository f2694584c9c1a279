// The command entry for service wrappers: "start [config_path]" and "stop", given to one
// process. Without a directory, "start" takes the system property "configDir" ("." without
// it). No shutdown hook is registered: the wrapper decides when "stop" comes.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "connector/client/AgentService.h"

namespace connector::client {

class AgentDaemon {
  public:
    static constexpr std::string_view START = "start";
    static constexpr std::string_view STOP = "stop";

    AgentDaemon() = delete;

    // No argument, or "stop" with more: prints the two usage lines and ends the process with
    // status 1. "start" runs a new service (a start-up failure leaves with its exception);
    // "stop" stops the one started in this process, if any; anything else does nothing.
    static void main(const std::vector<std::string>& args);
    // Runs a new service for the first argument (platform::lang::IndexOutOfBoundsException
    // without one); further arguments are ignored.
    static void start(const std::vector<std::string>& args);
    // Stops the service started in this process, if any; the arguments are ignored.
    static void stop(const std::vector<std::string>& args);

    // The service of the last "start", or nothing.
    static std::shared_ptr<AgentService> getService();

  private:
    static void startService(const std::string& rootPath);
};

}  // namespace connector::client
