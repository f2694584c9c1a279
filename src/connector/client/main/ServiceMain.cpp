// corvanta-agent-service [-Dname=value ...]: the service entry, run by the service host under
// the name "corvanta-agent" until SIGTERM or SIGINT. Its unit passes -DconfigDir=config and
// starts it in its own folder.
#include <cstdio>
#include <memory>
#include <string>

#include "connector/client/AgentWinService.h"
#include "platform/lang/Exceptions.h"
#include "platform/service/ServiceHost.h"
#include "platform/system/SystemProperties.h"

int main(int argc, char** argv) {
    try {
        // A service takes its settings as properties; other arguments mean nothing to it.
        platform::system::SystemProperties::parseArguments(argc, argv);
    } catch (...) {
        std::fprintf(stderr, "%s\n", platform::lang::describe(std::current_exception()).c_str());
        return 2;
    }
    platform::service::ServiceHost::main(
        std::string(connector::client::AgentWinService::SERVICE_NAME),
        [](platform::service::ServiceContext context) {
            return std::make_unique<connector::client::AgentWinService>(std::move(context));
        });
}
