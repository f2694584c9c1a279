// The scene of the end-to-end tests and the demo: one loopback device that answers SNMP
// (snmpd, started around the test by tests/support/snmp/run-with-peers.sh), TIPSI on port 9300
// and HTTP on port 80; a server that speaks the agent's link; and the tasks the server sends.
// Ports 80 and 9300 need the private network namespace that run-with-peers.sh provides.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "connector/api/v1/AgentCredentials.h"
#include "connector/api/v1/TaskData.h"
#include "connector/api/v1/TaskResponse.h"
#include "support/http/TestHttpServer.h"
#include "support/tipsi/TipsiDeviceSimulator.h"
#include "support/websocket/TestWebSocketServer.h"
#include "tavrel/api/common/Param.h"

namespace support::agent {

// The TIPSI and HTTP sides of the device at `ip` (its SNMP side is snmpd's). The printer
// answers every TIPSI command with the command's data reversed; the web server answers
// "/status" with 200 "ready" (text/plain) and anything else with 404.
class DemoDevice {
  public:
    explicit DemoDevice(std::string ip);

    const std::string& ip() const { return ip_; }
    support::tipsi::TipsiDeviceSimulator& printer() { return printer_; }
    support::http::TestHttpServer& web() { return web_; }

  private:
    std::string ip_;
    support::tipsi::TipsiDeviceSimulator printer_;
    support::http::TestHttpServer web_;
};

// The parameters the tasks ask for and the tasks themselves.
struct DemoTasks {
    // SNMP GET of sysName.0 and WALK of the system subtree, a TIPSI command with data
    // 01 02 03 04, and HTTP GET "/status".
    static tavrel::api::common::Param::Ptr sysNameGet();
    static tavrel::api::common::Param::Ptr systemWalk();
    static tavrel::api::common::Param::Ptr tipsiCommand();
    static tavrel::api::common::Param::Ptr httpStatus();

    // A QUERY of all four parameters from the device at `ip` (SNMPv2c, community "public").
    static std::shared_ptr<const connector::api::v1::TaskData> query(const std::string& id,
                                                                     const std::string& ip);
    // A DISCOVER of first..last with SNMPv1 probes for sysName.0 (community "public"), reading
    // sysName.0 from every device found.
    static std::shared_ptr<const connector::api::v1::TaskData> discover(
        const std::string& id, const std::string& first, const std::string& last,
        std::int64_t timeoutMillis, std::int64_t intervalMillis);
};

// One task response as the server decoded it, on one line: id, state, progress and payload.
std::string describe(const connector::api::v1::TaskResponse& response);

// The agent's server: the WebSocket test server with the link's frames decoded.
class AgentServer {
  public:
    AgentServer();

    // "ws://127.0.0.1:<port>", the value of "agent.server.url".
    std::string serverUrl() const;
    support::websocket::TestWebSocketServer& socket() { return server_; }

    // Waits for connection `connection` and its first frame, the credentials.
    bool awaitAgent(std::size_t connection, std::chrono::milliseconds timeout);
    std::shared_ptr<const connector::api::v1::AgentCredentials> credentials(
        std::size_t connection) const;

    void sendTask(std::size_t connection,
                  const std::shared_ptr<const connector::api::v1::TaskData>& task);
    void sendText(std::size_t connection, std::string text);

    // The task responses of one connection, in arrival order (the frames after the first).
    std::vector<std::shared_ptr<const connector::api::v1::TaskResponse>> responses(
        std::size_t connection) const;
    // Waits until a response of the task reaches the state; returns that response.
    std::shared_ptr<const connector::api::v1::TaskResponse> awaitState(
        std::size_t connection, const std::string& taskId, const std::string& state,
        std::chrono::milliseconds timeout) const;
    std::vector<std::shared_ptr<const connector::api::v1::TaskResponse>> responsesOf(
        std::size_t connection, const std::string& taskId) const;

  private:
    support::websocket::TestWebSocketServer server_;
};

}  // namespace support::agent
