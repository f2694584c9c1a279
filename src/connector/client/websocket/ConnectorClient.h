// The server link: the agent's one WebSocket endpoint. Each connect() is one attempt with a
// fresh WebSocket client on the server URL plus "/connector/v1" (redirects followed, through
// the configured HTTP proxy if any); the credentials go first on every session. Task frames go
// to the task layer, text frames cancel tasks ("ALL_TASKS" all of them) or end the process
// ("SHUTDOWN"), and task responses go out as binary frames on the current session; a response
// produced while there is none is dropped.
//
// Must be owned by a std::shared_ptr: sessions reach it through a weak reference.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "connector/api/v1/AgentConnector.h"
#include "connector/client/configuration/ProxyConfiguration.h"
#include "connector/client/task/TasksExecutorModule.h"
#include "connector/client/websocket/ConnectorSession.h"
#include "platform/websocket/CloseReason.h"

namespace connector::client::websocket {

class ConnectorClient final : public api::v1::AgentConnector,
                              public std::enable_shared_from_this<ConnectorClient> {
  public:
    // Both the longest wait for a connection and the idle time-out of each session.
    static constexpr std::chrono::milliseconds SESSION_IDLE_TIMEOUT{60000};

    // Told whether the link is up.
    class ConnectionStateListener {
      public:
        virtual ~ConnectionStateListener() = default;
        virtual void onStateChange(bool connected) = 0;

      protected:
        ConnectionStateListener() = default;
    };

    // Ends the process with a status; the agent's is platform::process::ProcessExit::exit.
    using ExitProcess = std::function<void(int status)>;

    ConnectorClient(std::shared_ptr<task::TasksExecutorModule> tasksExecutorModule,
                    std::string serverUrl,
                    std::optional<configuration::ProxyConfiguration> proxyConfiguration,
                    std::shared_ptr<ConnectionStateListener> connectionStateListener,
                    std::chrono::milliseconds sessionIdleTimeout = SESSION_IDLE_TIMEOUT,
                    ExitProcess exitProcess = {});

    // One connection attempt; the session argument is not used. Failures are logged, never
    // raised.
    void connect(const std::shared_ptr<api::v1::AgentSession>& session,
                 std::shared_ptr<const api::v1::AgentCredentials> credentials) override;
    // A task frame: handed to the task layer; a task it refuses is logged.
    void sendTask(const std::shared_ptr<api::v1::AgentSession>& session,
                  std::shared_ptr<const api::v1::TaskData> data) override;
    // A text frame: a task id, "ALL_TASKS" or "SHUTDOWN".
    void cancel(const std::shared_ptr<api::v1::AgentSession>& session,
                const std::string& taskId) override;
    // Sends the response on the current session, not waiting for it to be written; the session
    // argument is not used. Throws SerializationException for a response that cannot be written
    // and IllegalStateException for a session that is closing.
    void reportResult(const std::shared_ptr<api::v1::AgentSession>& session,
                      std::shared_ptr<const api::v1::TaskResponse> report) override;
    // The close event of any of the link's sessions. Only the current session's close takes the
    // link down; a late or abandoned session's close is only logged.
    void onClose(const std::shared_ptr<api::v1::AgentSession>& session,
                 const platform::websocket::CloseReason& closeReason);
    // Closes the current session, if open, with 1000 "Agent shutdown".
    void shutdown();

    // The current session; nullptr while the link is down.
    std::shared_ptr<ConnectorSession> currentSession() const { return session_.load(); }

  private:
    const std::shared_ptr<task::TasksExecutorModule> tasksExecutorModule_;
    const std::string serverUrl_;
    const std::optional<configuration::ProxyConfiguration> proxyConfiguration_;
    const std::shared_ptr<ConnectionStateListener> connectionStateListener_;
    const std::chrono::milliseconds sessionIdleTimeout_;
    const ExitProcess exitProcess_;
    // Replaced by the connection thread and the close handler, read by task threads.
    std::atomic<std::shared_ptr<ConnectorSession>> session_;
};

}  // namespace connector::client::websocket
