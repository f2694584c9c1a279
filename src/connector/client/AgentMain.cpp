#include "connector/client/AgentMain.h"

#include <cstdio>

#include "platform/process/ProcessExit.h"

namespace connector::client {

namespace {

void println(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

}  // namespace

std::shared_ptr<AgentService> AgentMain::main(const std::vector<std::string>& args) {
    if (args.size() != 1) println(USAGE);
    if (args.empty()) println("Using \".\" as rootPath.");
    auto service = std::make_shared<AgentService>(args.empty() ? std::string(".") : args.front());
    service->run();
    platform::process::ProcessExit::addShutdownHook([service] { service->stop(); });
    return service;
}

}  // namespace connector::client
