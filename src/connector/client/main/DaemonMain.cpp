// corvanta-agent-daemon [-Dname=value ...] start [config_path] | stop: the command entry,
// with this process as its service wrapper: the arguments are the wrapper's first command, and
// a later SIGTERM or SIGINT is its "stop", after which the process ends with status 0. A
// process that started nothing ends at once.
#include <cstdio>
#include <string>
#include <vector>

#include "connector/client/AgentDaemon.h"
#include "connector/client/main/EntryProcess.h"
#include "platform/process/ProcessExit.h"
#include "platform/system/SystemProperties.h"
#include "platform/system/TerminationSignals.h"

int main(int argc, char** argv) {
    platform::system::TerminationSignals::install([](int) {
        try {
            connector::client::AgentDaemon::main(
                {std::string(connector::client::AgentDaemon::STOP)});
        } catch (...) {
            std::fprintf(stderr, "%s",
                         platform::logging::stackTraceText(std::current_exception()).c_str());
        }
        platform::process::ProcessExit::exit(0);
    });
    try {
        const std::vector<std::string> args =
            platform::system::SystemProperties::parseArguments(argc, argv);
        connector::client::AgentDaemon::main(args);
    } catch (...) {
        connector::client::entry::failMain(std::current_exception());
    }
    if (!connector::client::AgentDaemon::getService()) platform::process::ProcessExit::exit(0);
    connector::client::entry::keepRunning();
}
