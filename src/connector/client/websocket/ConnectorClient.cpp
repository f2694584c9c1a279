#include "connector/client/websocket/ConnectorClient.h"

#include <future>
#include <system_error>
#include <thread>

#include "connector/api/v1/Constants.h"
#include "connector/api/v1/Endpoints.h"
#include "connector/api/v1/encoder/CredentialsEncoder.h"
#include "connector/api/v1/encoder/TaskResponseEncoder.h"
#include "connector/client/task/UnableToStartTaskException.h"
#include "connector/client/websocket/ConnectorEndpoint.h"
#include "platform/codec/Base64.h"
#include "platform/logging/Logger.h"
#include "platform/process/ProcessExit.h"
#include "platform/websocket/HttpProxy.h"
#include "platform/websocket/WebSocketClient.h"

namespace connector::client::websocket {

namespace {

platform::logging::Logger& LOGGER =
    platform::logging::Logger::getLogger("com.corvanta.connector.client.websocket.ConnectorClient");

using platform::logging::Level;

std::string textOf(const std::optional<std::string>& text) {
    return text ? *text : "null";
}

template <class T>
std::string textOf(const std::shared_ptr<const T>& value) {
    return value ? value->toString() : "null";
}

}  // namespace

ConnectorClient::ConnectorClient(
    std::shared_ptr<task::TasksExecutorModule> tasksExecutorModule, std::string serverUrl,
    std::optional<configuration::ProxyConfiguration> proxyConfiguration,
    std::shared_ptr<ConnectionStateListener> connectionStateListener,
    std::chrono::milliseconds sessionIdleTimeout, ExitProcess exitProcess)
    : tasksExecutorModule_(std::move(tasksExecutorModule)),
      serverUrl_(std::move(serverUrl)),
      proxyConfiguration_(std::move(proxyConfiguration)),
      connectionStateListener_(std::move(connectionStateListener)),
      sessionIdleTimeout_(sessionIdleTimeout),
      exitProcess_(exitProcess ? std::move(exitProcess) : ExitProcess([](int status) {
          // The exit's hooks may close this very session, which needs the I/O thread the
          // command arrived on: the exit runs on a thread of its own.
          try {
              std::thread([status] { platform::process::ProcessExit::exit(status); }).detach();
          } catch (const std::system_error&) {
              platform::process::ProcessExit::exit(status);
          }
      })) {}

void ConnectorClient::connect(const std::shared_ptr<api::v1::AgentSession>&,
                              std::shared_ptr<const api::v1::AgentCredentials> credentials) {
    LOGGER.info("Trying to connect");
    try {
        platform::websocket::WebSocketClient::Options options;
        options.followRedirects = true;
        // Also bounds a session that opens after its attempt was given up.
        options.maxSessionIdleTimeout = sessionIdleTimeout_;
        if (configuration::ProxyConfiguration::isEnabled(proxyConfiguration_)) {
            const std::string& host = proxyConfiguration_->getProxyHost();
            LOGGER.info("Connecting via proxy: " +
                        platform::websocket::HttpProxy::withoutUserInfo(host));
            options.proxy = host;
            if (configuration::ProxyConfiguration::isAuthRequired(proxyConfiguration_)) {
                options.proxyHeaders.emplace_back(
                    "Proxy-Authorization",
                    "Basic " +
                        platform::codec::Base64::encode(proxyConfiguration_->getProxyUser() + ":" +
                                                        proxyConfiguration_->getProxyPassword()));
            }
        }
        // A fresh client for every attempt; dropping it abandons an attempt that ran out of time.
        platform::websocket::WebSocketClient client(std::move(options));
        const std::string url = serverUrl_ + std::string(api::v1::Endpoints::V1_PATH);
        LOGGER.info("Connecting to: " + url);
        auto endpoint = std::make_shared<ConnectorEndpoint>(weak_from_this());
        auto pending = client.connectToServer(endpoint, url);
        if (pending.wait_for(sessionIdleTimeout_) != std::future_status::ready) {
            LOGGER.info("Could not connect to the server for" +
                        std::to_string(sessionIdleTimeout_.count()) +
                        " ms. Connecting thread will be interrupted.");
            return;
        }
        pending.get();
        const std::shared_ptr<ConnectorSession> session = endpoint->session();
        session_.store(session);
        session->webSocket()->setMaxIdleTimeout(sessionIdleTimeout_);
        session->sendText(api::v1::encoder::CredentialsEncoder().encode(credentials));
        const bool open = session->isOpen();
        connectionStateListener_->onStateChange(open);
        // A close that came between the check and the report has already said "down"; the
        // report above must not outlast it, or the link would never be tried again.
        if (open && session_.load() != session) connectionStateListener_->onStateChange(false);
        if (open) LOGGER.info("Successfully connected");
    } catch (...) {
        LOGGER.log(Level::SEVERE, "Cannot connect to server", std::current_exception());
    }
}

void ConnectorClient::sendTask(const std::shared_ptr<api::v1::AgentSession>&,
                               std::shared_ptr<const api::v1::TaskData> data) {
    LOGGER.info([&] {
        return "Received task: " + textOf(data ? data->getId() : std::nullopt) + ": " +
               textOf(data ? data->getType() : nullptr);
    });
    try {
        tasksExecutorModule_->startTask(data, shared_from_this());
    } catch (const task::UnableToStartTaskException&) {
        LOGGER.log(Level::SEVERE, "Exception starting task", std::current_exception());
    }
}

void ConnectorClient::cancel(const std::shared_ptr<api::v1::AgentSession>&,
                             const std::string& taskId) {
    LOGGER.info("Cancelling task: " + taskId);
    if (taskId == api::v1::Constants::SHUTDOWN) {
        LOGGER.warning("Received shutdown command");
        exitProcess_(0);
        return;
    }
    if (taskId == api::v1::Constants::ALL_TASKS) {
        tasksExecutorModule_->cancelAllTasks();
    } else {
        tasksExecutorModule_->cancelTask(taskId);
    }
}

void ConnectorClient::reportResult(const std::shared_ptr<api::v1::AgentSession>&,
                                   std::shared_ptr<const api::v1::TaskResponse> report) {
    LOGGER.info([&] {
        return "Reporting result for task: " + textOf(report ? report->getId() : std::nullopt) +
               ": " + textOf(report ? report->getState() : nullptr);
    });
    const std::shared_ptr<ConnectorSession> session = session_.load();
    // Nothing is kept for later: a response produced while the link is down is lost.
    if (!session) return;
    session->webSocket()->sendBinary(api::v1::encoder::TaskResponseEncoder::serialize(report));
}

void ConnectorClient::onClose(const std::shared_ptr<api::v1::AgentSession>& session,
                              const platform::websocket::CloseReason& closeReason) {
    LOGGER.severe("Session " + (session ? session->getId() : std::string("null")) +
                  " close because of " + closeReason.toString());
    auto current = std::dynamic_pointer_cast<ConnectorSession>(session);
    if (current && session_.compare_exchange_strong(current, nullptr))
        connectionStateListener_->onStateChange(false);
}

void ConnectorClient::shutdown() {
    LOGGER.info("Shutting down");
    const std::shared_ptr<ConnectorSession> session = session_.load();
    if (!session || !session->isOpen()) return;
    try {
        session->close(platform::websocket::CloseReason::NORMAL_CLOSURE, "Agent shutdown");
    } catch (...) {
        LOGGER.log(Level::SEVERE, "Exception closing session", std::current_exception());
    }
}

}  // namespace connector::client::websocket
