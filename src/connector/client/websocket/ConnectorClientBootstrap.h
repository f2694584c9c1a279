// The connection loop of the server link: connects at once, then checks after every wait of up
// to the reconnect interval (20000 ms) and connects again while the link is down, until
// stopped. No back-off, no limit on attempts. run() is meant for a thread of its own; stop()
// does not wait for it.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "connector/api/v1/AgentCredentials.h"
#include "connector/client/configuration/ProxyConfiguration.h"
#include "connector/client/task/TasksExecutorModule.h"
#include "connector/client/websocket/ConnectorClient.h"
#include "platform/concurrent/CountDownLatch.h"

namespace connector::client::websocket {

class ConnectorClientBootstrap {
  public:
    static constexpr std::chrono::milliseconds RECONNECT_INTERVAL{20000};

    // The time constants; the defaults are the agent's.
    struct Timing {
        std::chrono::milliseconds reconnectInterval = RECONNECT_INTERVAL;
        std::chrono::milliseconds sessionIdleTimeout = ConnectorClient::SESSION_IDLE_TIMEOUT;
    };

    ConnectorClientBootstrap(std::shared_ptr<const api::v1::AgentCredentials> agentCredentials,
                             std::shared_ptr<task::TasksExecutorModule> tasksExecutorModule,
                             std::string serverUrl,
                             std::optional<configuration::ProxyConfiguration> proxyConfiguration)
        : ConnectorClientBootstrap(std::move(agentCredentials), std::move(tasksExecutorModule),
                                   std::move(serverUrl), std::move(proxyConfiguration), Timing{}) {}
    ConnectorClientBootstrap(std::shared_ptr<const api::v1::AgentCredentials> agentCredentials,
                             std::shared_ptr<task::TasksExecutorModule> tasksExecutorModule,
                             std::string serverUrl,
                             std::optional<configuration::ProxyConfiguration> proxyConfiguration,
                             Timing timing, ConnectorClient::ExitProcess exitProcess = {});
    ConnectorClientBootstrap(const ConnectorClientBootstrap&) = delete;
    ConnectorClientBootstrap& operator=(const ConnectorClientBootstrap&) = delete;

    // The loop; returns after stop(), once a running attempt has returned.
    void run();
    // Ends the loop and, when the link is up, closes the current session.
    void stop();

    bool isConnected() const { return connected_->load(); }
    const std::shared_ptr<ConnectorClient>& getConnectorClient() const noexcept {
        return connectorClient_;
    }

  private:
    const Timing timing_;
    const std::shared_ptr<const api::v1::AgentCredentials> agentCredentials_;
    // Shared with the link's state listener, which a late close event may still call.
    const std::shared_ptr<std::atomic<bool>> connected_;
    std::shared_ptr<ConnectorClient> connectorClient_;
    platform::concurrent::CountDownLatch stopLatch_{1};
};

}  // namespace connector::client::websocket
