#include "connector/client/websocket/ConnectorClientBootstrap.h"

#include "platform/lang/Exceptions.h"
#include "platform/logging/Logger.h"

namespace connector::client::websocket {

namespace {

platform::logging::Logger& LOGGER = platform::logging::Logger::getLogger(
    "com.corvanta.connector.client.websocket.ConnectorClientBootstrap");

class ConnectedFlag final : public ConnectorClient::ConnectionStateListener {
  public:
    explicit ConnectedFlag(std::shared_ptr<std::atomic<bool>> connected)
        : connected_(std::move(connected)) {}
    void onStateChange(bool connected) override { connected_->store(connected); }

  private:
    const std::shared_ptr<std::atomic<bool>> connected_;
};

}  // namespace

ConnectorClientBootstrap::ConnectorClientBootstrap(
    std::shared_ptr<const api::v1::AgentCredentials> agentCredentials,
    std::shared_ptr<task::TasksExecutorModule> tasksExecutorModule, std::string serverUrl,
    std::optional<configuration::ProxyConfiguration> proxyConfiguration, Timing timing,
    ConnectorClient::ExitProcess exitProcess)
    : timing_(timing),
      agentCredentials_(std::move(agentCredentials)),
      connected_(std::make_shared<std::atomic<bool>>(false)) {
    connectorClient_ = std::make_shared<ConnectorClient>(
        std::move(tasksExecutorModule), std::move(serverUrl), std::move(proxyConfiguration),
        std::make_shared<ConnectedFlag>(connected_), timing_.sessionIdleTimeout,
        std::move(exitProcess));
}

void ConnectorClientBootstrap::run() {
    while (stopLatch_.getCount() > 0) {
        try {
            if (!connected_->load()) connectorClient_->connect(nullptr, agentCredentials_);
            // Whether the wait ended by stop() or by the time-out is not looked at.
            stopLatch_.await(timing_.reconnectInterval);
        } catch (const platform::lang::InterruptedException&) {
            // The thread's cancellation stays set, as an interrupt flag set again would.
            LOGGER.log(platform::logging::Level::SEVERE, "Interrupted!", std::current_exception());
        }
    }
}

void ConnectorClientBootstrap::stop() {
    stopLatch_.countDown();
    if (connected_->load()) connectorClient_->shutdown();
}

}  // namespace connector::client::websocket
