// The service entry: the service that the service host runs under the name "corvanta-agent".
// Its construction routes the warnings and errors of the whole agent into the event log; init()
// makes the bootstrap for the directory of the system property "configDir" ("." without it);
// run() starts the agent and blocks until stop(). The service executable sets "configDir" to
// "config" and runs in its own folder.
#pragma once

#include <chrono>
#include <memory>
#include <string_view>

#include "connector/client/AgentService.h"
#include "platform/concurrent/CountDownLatch.h"
#include "platform/eventlog/EventLog.h"
#include "platform/logging/Handler.h"
#include "platform/service/Service.h"

namespace connector::client {

class AgentWinService final : public platform::service::Service {
  public:
    static constexpr std::string_view LOGGER_NAME = "com.corvanta.connector.client.AgentWinService";
    static constexpr std::string_view SERVICE_NAME = "corvanta-agent";
    static constexpr std::string_view CONFIG_DIR_PROPERTY = "configDir";
    static constexpr std::chrono::milliseconds INITIALIZATION_TIMEOUT{60000};

    class WinLogHandler;

    // Adds a WinLogHandler over the context's event log to the root logger and sets the
    // initialisation time-out.
    explicit AgentWinService(platform::service::ServiceContext context);
    // Takes its handler off the root logger again.
    ~AgentWinService() override;

    // Makes the bootstrap; always false (no pause and continue). Failures are logged.
    bool init() override;
    // Starts the agent and waits until stop(); a failed start is logged and returns at once.
    void run() override;
    // Stops the agent and then releases run(), also when the stop fails.
    void stop() override;
    void shutdown() override { stop(); }

    const std::shared_ptr<WinLogHandler>& getLogHandler() const noexcept { return handler_; }

  private:
    std::shared_ptr<WinLogHandler> handler_;
    // Made by init(); the host starts run() and stop() only after init() has returned.
    std::unique_ptr<AgentService> bootstrap_;
    platform::concurrent::CountDownLatch latch_{1};
};

// Warnings and errors as event-log entries, in the plain text layout: SEVERE and above become
// error entries, WARNING up to SEVERE warning entries. Keeps no state of its own, so any thread
// may log through it.
class AgentWinService::WinLogHandler final : public platform::logging::Handler {
  public:
    explicit WinLogHandler(std::shared_ptr<platform::eventlog::EventLog> eventLog);

    void publish(const platform::logging::LogRecord& record) override;
    void flush() override {}
    void close() override {}

  private:
    const std::shared_ptr<platform::eventlog::EventLog> eventLog_;
};

}  // namespace connector::client
