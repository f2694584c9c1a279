// corvanta-agent-console [-Dname=value ...] [rootPath]: the console entry. SIGTERM and SIGINT
// end the process through its shutdown hooks (the agent's stop sequence), with the status
// 128 + the signal's number.
#include <string>
#include <vector>

#include "connector/client/AgentMain.h"
#include "connector/client/main/EntryProcess.h"
#include "platform/process/ProcessExit.h"
#include "platform/system/SystemProperties.h"
#include "platform/system/TerminationSignals.h"

int main(int argc, char** argv) {
    platform::system::TerminationSignals::install(
        [](int signal) { platform::process::ProcessExit::exit(128 + signal); });
    try {
        const std::vector<std::string> args =
            platform::system::SystemProperties::parseArguments(argc, argv);
        connector::client::AgentMain::main(args);
    } catch (...) {
        connector::client::entry::failMain(std::current_exception());
    }
    connector::client::entry::keepRunning();
}
