// What the service host gives the service it runs: the service's name and the event log in
// which entries appear with that name as their source.
#pragma once

#include <memory>
#include <string>

#include "platform/eventlog/EventLog.h"

namespace platform::service {

struct ServiceContext {
    std::string serviceName;
    std::shared_ptr<eventlog::EventLog> eventLog;

    // The context of a service of that name, with the installation's event log.
    static ServiceContext of(std::string serviceName) {
        auto eventLog = std::make_shared<eventlog::EventLog>(serviceName);
        return {std::move(serviceName), std::move(eventLog)};
    }
};

}  // namespace platform::service
