#include "connector/client/AgentDaemon.h"

#include <cstdio>
#include <mutex>

#include "connector/client/AgentWinService.h"
#include "platform/lang/Exceptions.h"
#include "platform/process/ProcessExit.h"
#include "platform/system/SystemProperties.h"

namespace connector::client {

namespace {

void println(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

[[noreturn]] void usage() {
    println("Arguments: start config_path");
    println("       or: stop");
    platform::process::ProcessExit::exit(1);
}

// "start" and "stop" come from the wrapper on different threads.
struct Started {
    std::mutex mutex;  // taken alone
    std::shared_ptr<AgentService> service;
};

// Never destroyed: a stop may come while the process exits.
Started& started() {
    static auto* instance = new Started();
    return *instance;
}

}  // namespace

std::shared_ptr<AgentService> AgentDaemon::getService() {
    std::lock_guard lock(started().mutex);
    return started().service;
}

void AgentDaemon::startService(const std::string& rootPath) {
    auto service = std::make_shared<AgentService>(rootPath);
    {
        std::lock_guard lock(started().mutex);
        started().service = service;
    }
    service->run();
}

void AgentDaemon::main(const std::vector<std::string>& args) {
    if (args.empty()) usage();
    if (args[0] == START) {
        std::string rootPath;
        if (args.size() > 1) {
            rootPath = args[1];
        } else {
            println("Resolving rootPath from property: configDir");
            rootPath = platform::system::SystemProperties::getProperty(
                AgentWinService::CONFIG_DIR_PROPERTY, ".");
        }
        startService(rootPath);
    } else if (args[0] == STOP) {
        if (args.size() > 1) usage();
        stop(args);
    }
}

void AgentDaemon::start(const std::vector<std::string>& args) {
    if (args.empty())
        throw platform::lang::IndexOutOfBoundsException("Index 0 out of bounds for length 0");
    startService(args[0]);
}

void AgentDaemon::stop(const std::vector<std::string>&) {
    if (auto service = getService()) service->stop();
}

}  // namespace connector::client
