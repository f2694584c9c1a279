// What the server-link tests share: the test server, the real task layer over a scripted
// device-access client, a record of the link's state changes, and the log of the link.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "connector/api/v1/AgentCredentials.h"
#include "connector/api/v1/TaskData.h"
#include "connector/api/v1/TaskTypeReferences.h"
#include "connector/api/v1/encoder/CredentialsEncoder.h"
#include "connector/api/v1/encoder/TaskDataEncoder.h"
#include "connector/api/v1/encoder/TaskResponseEncoder.h"
#include "connector/client/task/TaskFakes.h"
#include "connector/client/task/TasksExecutorModule.h"
#include "connector/client/websocket/ConnectorClient.h"
#include "platform/logging/CaptureHandler.h"
#include "support/websocket/TestWebSocketServer.h"

namespace connector::client::websocket::testing {

using namespace std::chrono_literals;

inline constexpr const char* CLIENT_LOGGER =
    "com.corvanta.connector.client.websocket.ConnectorClient";

inline std::shared_ptr<const api::v1::AgentCredentials> credentials() {
    return std::make_shared<const api::v1::AgentCredentials>(
        "secret-token", "1.2.3",
        std::make_shared<const api::v1::AgentCredentials::Networks>(
            api::v1::AgentCredentials::Networks{"192.168.1.0/24"}),
        std::make_shared<const api::v1::AgentCredentials::Params>(api::v1::AgentCredentials::Params{
            {"AGENT_HOSTNAME", "host"}, {"AGENT_IP", "192.168.1.5"}}));
}

inline std::vector<std::uint8_t> queryFrame(const std::string& id) {
    return api::v1::encoder::TaskDataEncoder::serialize(std::make_shared<const api::v1::TaskData>(
        id, api::v1::TaskTypeReferences::QUERY(), task::testing::emptyRequest()));
}

inline std::vector<std::uint8_t> discoveryFrame(const std::string& id) {
    return api::v1::encoder::TaskDataEncoder::serialize(std::make_shared<const api::v1::TaskData>(
        id, api::v1::TaskTypeReferences::DISCOVER(), task::testing::discoveryRequest()));
}

inline std::shared_ptr<const api::v1::TaskResponse> responseOf(
    const support::websocket::Frame& frame) {
    EXPECT_FALSE(frame.text);
    return api::v1::encoder::TaskResponseEncoder().decode(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(frame.payload.data()), frame.payload.size()));
}

inline std::string stateOf(const std::shared_ptr<const api::v1::TaskResponse>& response) {
    return response->getState()->getName().value_or("");
}

class StateRecorder final : public ConnectorClient::ConnectionStateListener {
  public:
    void onStateChange(bool connected) override {
        std::lock_guard lock(mutex_);
        states_.push_back(connected);
    }
    std::vector<bool> states() const {
        std::lock_guard lock(mutex_);
        return states_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<bool> states_;
};

inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Whether the log holds a record with exactly this level and message.
inline bool logged(const platform::logging::LogCapture& capture, platform::logging::Level level,
                   const std::string& message) {
    return capture.contains(level, message);
}

}  // namespace connector::client::websocket::testing
