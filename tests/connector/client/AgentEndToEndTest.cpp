// The agent's executables end to end, inside the private network namespace of
// tests/support/snmp/run-with-peers.sh: snmpd on 127.0.0.2 and 127.0.0.3, the TIPSI printer
// and the HTTP device on 127.0.0.2, the test server on 127.0.0.1, and a veth link carrying
// 10.9.0.1/16 as the host's one network.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "connector/api/v1/TaskTypeReferences.h"
#include "connector/client/keyutil/ZipBuilder.h"
#include "platform/lang/Boxed.h"
#include "platform/lang/Cast.h"
#include "support/agent/AgentInstallation.h"
#include "support/agent/AgentProcess.h"
#include "support/agent/AgentScenario.h"
#include "support/eventlog/SyslogReceiver.h"
#include "support/keyutil/KeyMaker.h"
#include "tavrel/api/client/ClientResponse.h"
#include "tavrel/api/common/ConfigParam.h"
#include "tavrel/api/common/ParamValue.h"
#include "tavrel/api/common/http/HttpResponse.h"
#include "tavrel/api/common/snmp/SnmpWalkParam.h"
#include "tavrel/api/common/tipsi/message/Message.h"

namespace {

using namespace std::chrono_literals;
using support::agent::AgentInstallation;
using support::agent::AgentProcess;
using support::agent::AgentServer;
using support::agent::DemoDevice;
using support::agent::DemoTasks;
using tavrel::api::client::ClientResponse;
using tavrel::api::common::ParamValue;

const std::string DEVICE = "127.0.0.2";
const std::string TOKEN = "e2e-token-5f1c9a";
const std::filesystem::path EXECUTABLES =
    std::filesystem::path(AGENT_BINARY_DIR) / "src/connector/client/main";

enum class Entry { CONSOLE, SERVICE, DAEMON };

bool sh(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

ParamValue::Ptr valueOf(const ClientResponse& response,
                        const tavrel::api::common::Param::Ptr& param) {
    auto value = response.getValue()->get(*param);
    return value ? platform::lang::cast<ParamValue>(value) : nullptr;
}

class AgentEndToEndTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        peers_ = std::getenv("SNMP_PEER_FULL") != nullptr;
        // The host's one network, on a link that is up; lo does not count.
        if (peers_)
            network_ = sh("ip link add e2e0 type veth peer name e2e1") &&
                       sh("ip addr add 10.9.0.1/16 dev e2e0") && sh("ip link set e2e1 up") &&
                       sh("ip link set e2e0 up");
    }

    void SetUp() override {
        if (!peers_) GTEST_SKIP() << "no private network namespace with snmpd peers";
        installation_.writeLogProperties();
        installation_.writeAgentProperties(server_.serverUrl());
        installation_.write("certificate", TOKEN + "\n");
    }

    std::unique_ptr<AgentProcess> start(Entry entry, std::vector<std::string> arguments = {}) {
        AgentProcess::Options options;
        options.workingDirectory = installation_.root();
        options.environment["CORVANTA_AGENT_EVENTLOG_SOCKET"] = eventLog_.socketPath().string();
        switch (entry) {
            case Entry::CONSOLE:
                options.executable = EXECUTABLES / "corvanta-agent-console";
                if (arguments.empty()) arguments = {installation_.config().string()};
                break;
            case Entry::SERVICE:
                options.executable = EXECUTABLES / "corvanta-agent-service";
                if (arguments.empty()) arguments = {"-DconfigDir=config"};
                break;
            case Entry::DAEMON:
                options.executable = EXECUTABLES / "corvanta-agent-daemon";
                if (arguments.empty()) arguments = {"start", installation_.config().string()};
                break;
        }
        options.arguments = std::move(arguments);
        return std::make_unique<AgentProcess>(std::move(options));
    }

    // Starts the entry and waits for its credentials on the next connection.
    std::unique_ptr<AgentProcess> startConnected(Entry entry, std::size_t connection = 0) {
        auto agent = start(entry);
        EXPECT_TRUE(server_.awaitAgent(connection, 10s)) << agent->standardError();
        // The server has the credentials; the agent counts the link as up only after that.
        EXPECT_TRUE(
            AgentProcess::awaitText(installation_.plainLog(), "Successfully connected", 10s));
        return agent;
    }

    static void expectExit(AgentProcess& agent, int status) {
        auto ending = agent.waitForExit(20s);
        ASSERT_TRUE(ending) << "still running";
        EXPECT_EQ(ending->exitStatus, status) << agent.standardError();
    }

    void expectNoLockFiles() const {
        for (const auto& file : installation_.logFiles())
            EXPECT_NE(file.extension(), ".lck") << file;
    }

    // The secrets of the installation appear in no log line, output or event-log entry.
    void expectNoSecrets(const AgentProcess& agent,
                         const std::vector<support::eventlog::SyslogEntry>& entries,
                         const std::vector<std::string>& secrets) const {
        const std::string everything =
            installation_.logText() + agent.standardOutput() + agent.standardError();
        for (const auto& secret : secrets) {
            EXPECT_EQ(everything.find(secret), std::string::npos) << secret;
            for (const auto& entry : entries) EXPECT_EQ(entry.raw.find(secret), std::string::npos);
        }
    }

    static inline bool peers_ = false;
    static inline bool network_ = false;
    AgentInstallation installation_;
    AgentServer server_;
    support::eventlog::SyslogReceiver eventLog_;
};

TEST_F(AgentEndToEndTest, ConsoleEntryStartsOnlyWithAOneLineCertificate) {
    struct Case {
        const char* name;
        std::optional<std::string> certificate;
        std::optional<std::string> token;  // nothing: the start fails with `failure`
        const char* failure;
    } cases[] = {
        {"line and line break", TOKEN + "\n", TOKEN, ""},
        {"blanks kept, CRLF", "  " + TOKEN + " \t\r\n", "  " + TOKEN + " \t", ""},
        {"no line break", TOKEN, TOKEN, ""},
        {"empty second line", TOKEN + "\n\n", std::nullopt, "Certificate file is invalid"},
        {"empty file", std::string(), std::nullopt, "Certificate file is invalid"},
        {"no file", std::nullopt, std::nullopt, "Certificate not found. Stopping."},
    };
    std::size_t connections = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.certificate)
            installation_.write("certificate", *c.certificate);
        else
            installation_.remove("certificate");
        auto agent = start(Entry::CONSOLE);
        if (!c.token) {
            expectExit(*agent, 1);
            EXPECT_NE(agent->standardError().find(
                          "Exception in thread \"main\" java.lang.RuntimeException: Exception "
                          "occurred during bootstrap\nCaused by: java.lang.RuntimeException: " +
                          std::string(c.failure) + "\n"),
                      std::string::npos)
                << agent->standardError();
            EXPECT_EQ(server_.socket().connectionCount(), connections);
            continue;
        }
        ASSERT_TRUE(server_.awaitAgent(connections, 10s)) << agent->standardError();
        auto credentials = server_.credentials(connections);
        ASSERT_TRUE(credentials);
        EXPECT_EQ(credentials->getAuthToken(), c.token);
        EXPECT_EQ(credentials->getVersion(), "3.2.1");
        if (network_) {
            EXPECT_EQ(*credentials->getLocalNetworks(),
                      connector::api::v1::AgentCredentials::Networks{"10.9.0.0/16"});
            EXPECT_EQ(*credentials->getAdditionalParams(),
                      (connector::api::v1::AgentCredentials::Params{{"AGENT_HOSTNAME", "10.9.0.1"},
                                                                    {"AGENT_IP", "10.9.0.1"}}));
        }
        EXPECT_EQ(server_.socket().request(connections).target, "/connector/v1");
        agent->signal(SIGTERM);
        expectExit(*agent, 128 + SIGTERM);
        ++connections;
    }
}

TEST_F(AgentEndToEndTest, EnrolsFromAKeyFileBeforeConnecting) {
    const std::string key = support::keyutil::KeyMaker::make(4711, "127.0.0.1", 8080);
    const std::string grouped = key.substr(0, 4) + "-" + key.substr(4, 4) + "-" + key.substr(8, 4) +
                                "-" + key.substr(12, 4);
    const std::string enrolledToken = "enrolled-7d2e41b0";
    const std::string archive = connector::client::keyutil::test::ZipBuilder::build({
        {"certificate", enrolledToken + "\n"},
        {"agent.properties", installation_.read("agent.properties")},
    });
    support::http::TestHttpServer::Options options;
    options.port = 8080;
    support::http::TestHttpServer enrolment(
        support::http::TestHttpServer::routes(
            {{"/connector/v1/" + key,
              support::http::Reply::of(200, archive, {{"Content-Type", "application/zip"}})}}),
        options);
    installation_.remove("certificate");
    installation_.remove("agent.properties");
    installation_.write("license", "key=" + grouped + "\r\n");

    auto agent = start(Entry::CONSOLE);
    ASSERT_TRUE(server_.awaitAgent(0, 10s)) << agent->standardError();
    EXPECT_EQ(server_.credentials(0)->getAuthToken(), enrolledToken);
    EXPECT_FALSE(installation_.exists("license"));
    EXPECT_EQ(installation_.read("certificate"), enrolledToken + "\n");
    const auto requests = enrolment.requests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string* version = requests[0].header("Agent-version");
    ASSERT_TRUE(version);
    EXPECT_EQ(*version, "3.2.1");
    const std::string masked = key.substr(0, 5) + std::string(key.size() - 5, '*');
    EXPECT_NE(installation_.logText().find("Downloading certificates for key: " + masked),
              std::string::npos);
    agent->signal(SIGTERM);
    expectExit(*agent, 128 + SIGTERM);
    expectNoSecrets(*agent, eventLog_.drain(50ms), {key, grouped, enrolledToken, TOKEN});
}

TEST_F(AgentEndToEndTest, QueryOfEveryKindIsAnsweredInOneSucceededResponse) {
    DemoDevice device(DEVICE);
    auto agent = startConnected(Entry::CONSOLE);
    server_.sendTask(0, DemoTasks::query("q-1", DEVICE));
    auto done = server_.awaitState(0, "q-1", "SUCCEEDED", 20s);
    ASSERT_TRUE(done) << installation_.logText();
    EXPECT_EQ(server_.responsesOf(0, "q-1").size(), 1u);
    EXPECT_FALSE(done->getProgress());
    auto response = platform::lang::cast<ClientResponse>(done->getData());

    auto sysName = valueOf(*response, DemoTasks::sysNameGet());
    ASSERT_TRUE(sysName);
    EXPECT_EQ(sysName->getStatus()->toString(), "OK");
    EXPECT_EQ(sysName->getValue()->toString(), "loopback-agent");

    auto walk = valueOf(*response, DemoTasks::systemWalk());
    ASSERT_TRUE(walk);
    EXPECT_EQ(walk->getStatus()->toString(), "OK");
    auto walked = std::dynamic_pointer_cast<
        const tavrel::api::common::snmp::SnmpWalkParam::SnmpWalkParamValue>(walk);
    ASSERT_TRUE(walked);
    EXPECT_GE(walked->getMap()->size(), 3u);

    auto tipsi = valueOf(*response, DemoTasks::tipsiCommand());
    ASSERT_TRUE(tipsi);
    EXPECT_EQ(tipsi->getStatus()->toString(), "OK");
    auto answer = tipsi->getValueAs<tavrel::api::common::tipsi::message::Message>();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->getData()->bytes(), (std::vector<std::uint8_t>{4, 3, 2, 1}));

    auto http = valueOf(*response, DemoTasks::httpStatus());
    ASSERT_TRUE(http);
    EXPECT_EQ(http->getStatus()->toString(), "OK");
    auto page = http->getValueAs<tavrel::api::common::http::HttpResponse>();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->getStatus(), 200);
    EXPECT_EQ(page->getContent()->asChars(), "ready");

    auto ip = response->getConfig()->get(*tavrel::api::common::ConfigParam::IP_ADDRESS());
    ASSERT_TRUE(ip);
    EXPECT_EQ(platform::lang::cast<ParamValue>(ip)->getValue()->toString(), DEVICE);
    EXPECT_NE(installation_.logText().find(
                  "Reporting result for task: q-1: TaskStateReference{name='SUCCEEDED'}"),
              std::string::npos);
}

TEST_F(AgentEndToEndTest, DiscoveryReportsTheDevicesFoundAndEndsWithFullProgress) {
    auto agent = startConnected(Entry::CONSOLE);
    server_.sendTask(0, DemoTasks::discover("d-1", "127.0.0.1", "127.0.0.6", 300, 10));
    auto done = server_.awaitState(0, "d-1", "SUCCEEDED", 20s);
    ASSERT_TRUE(done) << installation_.logText();
    EXPECT_EQ(done->getProgress(), 1.0);
    EXPECT_FALSE(done->getData());

    std::vector<std::string> found;
    for (const auto& response : server_.responsesOf(0, "d-1")) {
        if (response->getState()->getName() != "RUNNING" || !response->getData()) continue;
        auto device = platform::lang::cast<ClientResponse>(response->getData());
        auto ip = device->getConfig()->get(*tavrel::api::common::ConfigParam::IP_ADDRESS());
        ASSERT_TRUE(ip);
        found.push_back(platform::lang::cast<ParamValue>(ip)->getValue()->toString());
        EXPECT_EQ(valueOf(*device, DemoTasks::sysNameGet())->getValue()->toString(),
                  "loopback-agent");
        // A device found before the scan's first progress call carries no progress yet.
        if (response->getProgress()) {
            EXPECT_GT(*response->getProgress(), 0.0);
            EXPECT_LE(*response->getProgress(), 1.0);
        }
    }
    // 127.0.0.3 speaks only SNMPv1 with another community.
    EXPECT_EQ(found, std::vector<std::string>{DEVICE});
}

TEST_F(AgentEndToEndTest, CancelOfARunningDiscoverySendsOneStoppedResponse) {
    auto agent = startConnected(Entry::CONSOLE);
    server_.sendTask(0, DemoTasks::discover("d-long", "127.0.1.1", "127.0.1.250", 200, 100));
    ASSERT_TRUE(agent->awaitText(installation_.plainLog(), "Received task: d-long", 10s));
    std::this_thread::sleep_for(300ms);
    server_.sendText(0, "d-long");
    ASSERT_TRUE(server_.awaitState(0, "d-long", "STOPPED", 10s));
    server_.sendText(0, "d-long");
    std::this_thread::sleep_for(500ms);
    const auto responses = server_.responsesOf(0, "d-long");
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0]->getState()->getName(), "STOPPED");
}

TEST_F(AgentEndToEndTest, ShutdownCommandUnderTheConsoleEntryRunsTheStopSequence) {
    auto agent = startConnected(Entry::CONSOLE);
    server_.sendText(0, "SHUTDOWN");
    expectExit(*agent, 0);
    const std::string log = installation_.logText();
    EXPECT_NE(log.find("Received shutdown command"), std::string::npos);
    EXPECT_NE(log.find("Stopping Corvanta Connector Agent."), std::string::npos);
    EXPECT_NE(log.find("Corvanta Connector Agent stopped."), std::string::npos);
    // The stop sequence closed the session with its goodbye, although the command arrived on
    // the link's own I/O thread.
    EXPECT_NE(log.find("Shutting down"), std::string::npos);
    ASSERT_TRUE(server_.socket().awaitClosed(0, 5s));
    const auto close = server_.socket().closeReceived(0);
    ASSERT_TRUE(close);
    EXPECT_EQ(close->code, 1000);
    EXPECT_EQ(close->reason, "Agent shutdown");
    expectNoLockFiles();
}

TEST_F(AgentEndToEndTest, ShutdownCommandUnderTheServiceEntryEndsAtOnce) {
    auto agent = startConnected(Entry::SERVICE);
    server_.sendText(0, "SHUTDOWN");
    expectExit(*agent, 0);
    const std::string log = installation_.logText();
    EXPECT_NE(log.find("Received shutdown command"), std::string::npos);
    EXPECT_EQ(log.find("Stopping Corvanta Connector Agent."), std::string::npos);
    ASSERT_TRUE(server_.socket().awaitClosed(0, 5s));
    EXPECT_FALSE(server_.socket().closeReceived(0));
    expectNoLockFiles();
    // The warning reached the event log as well.
    bool warned = false;
    for (const auto& entry : eventLog_.drain(100ms))
        warned |= entry.priority == 28 &&
                  entry.text.find("WARNING: Received shutdown command") != std::string::npos;
    EXPECT_TRUE(warned);
}

TEST_F(AgentEndToEndTest, TerminationSignalStopsTheServiceCleanly) {
    auto agent = startConnected(Entry::SERVICE);
    EXPECT_TRUE(
        agent->awaitText(installation_.plainLog(), "Corvanta Connector Agent started.", 5s));
    agent->signal(SIGTERM);
    expectExit(*agent, 0);
    const std::string log = installation_.logText();
    EXPECT_NE(log.find("Stopping Corvanta Connector Agent."), std::string::npos);
    EXPECT_NE(log.find("Shutting down"), std::string::npos);
    EXPECT_NE(log.find("Corvanta Connector Agent stopped."), std::string::npos);
    EXPECT_TRUE(server_.socket().awaitClosed(0, 5s));
    expectNoLockFiles();
    expectNoSecrets(*agent, eventLog_.drain(50ms), {TOKEN});
}

// The close frame of the stop sequence leaves before the process ends, under every entry.
TEST_F(AgentEndToEndTest, StopSequenceClosesTheLinkWith1000BeforeTheProcessEnds) {
    std::size_t connection = 0;
    for (Entry entry : {Entry::SERVICE, Entry::DAEMON, Entry::CONSOLE}) {
        auto agent = startConnected(entry, connection);
        agent->signal(SIGTERM);
        expectExit(*agent, entry == Entry::CONSOLE ? 128 + SIGTERM : 0);
        ASSERT_TRUE(server_.socket().awaitClosed(connection, 5s));
        auto close = server_.socket().closeReceived(connection);
        ASSERT_TRUE(close);
        EXPECT_EQ(close->code, 1000);
        EXPECT_EQ(close->reason, "Agent shutdown");
        ++connection;
    }
}

TEST_F(AgentEndToEndTest, FailedServiceStartReachesTheEventLogAndTheExitStatus) {
    installation_.remove("log.properties");
    auto agent = start(Entry::SERVICE);
    expectExit(*agent, 1);
    const auto entries = eventLog_.drain(100ms);
    std::vector<std::string> errors;
    for (const auto& entry : entries) {
        EXPECT_EQ(entry.identifier, "corvanta-agent");
        EXPECT_EQ(entry.pid, agent->pid());
        if (entry.priority == 27) errors.push_back(entry.text);
    }
    // The configuration reader's SEVERE line on the missing file, then the two of the entries.
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_NE(errors[0].find("\nSEVERE: Failed to read configuration file "), std::string::npos)
        << errors[0];
    EXPECT_NE(errors[1].find("\nSEVERE: Exception occurred during bootstrap\n"
                             "java.lang.RuntimeException: Unable to configure logging. Stopping."),
              std::string::npos)
        << errors[1];
    EXPECT_NE(errors[2].find("\nSEVERE: Exception during service start\n"), std::string::npos)
        << errors[2];
    EXPECT_EQ(server_.socket().connectionCount(), 0u);
    EXPECT_TRUE(installation_.logFiles().empty());
}

TEST_F(AgentEndToEndTest, RefusedTaskIsAnErrorEntryAndAnsweredWithNothing) {
    auto agent = startConnected(Entry::SERVICE);
    auto wrong = std::make_shared<const connector::api::v1::TaskData>(
        "w-1", connector::api::v1::TaskTypeReferences::DISCOVER(),
        DemoTasks::query("inner", DEVICE)->getData());
    server_.sendTask(0, wrong);
    ASSERT_TRUE(agent->awaitText(installation_.plainLog(), "Exception starting task", 10s));
    bool reported = false;
    for (int i = 0; i < 50 && !reported; ++i)
        if (auto entry = eventLog_.next(100ms))
            reported = entry->priority == 27 &&
                       entry->text.find("SEVERE: Exception starting task") != std::string::npos;
    EXPECT_TRUE(reported);
    EXPECT_TRUE(server_.responsesOf(0, "w-1").empty());
    const std::string log = installation_.logText();
    // The lines before "Logger configured." reach no file.
    EXPECT_EQ(log.find("Beginning bootstrap of Corvanta Connector Agent."), std::string::npos);
    for (const char* line :
         {"Connector Agent version: corvanta-connector-agent-backend:3.2.1.", "Logger configured.",
          "Local network addresses: ", "Starting Corvanta Connector Agent.",
          "Corvanta Connector Agent started.", "Finished bootstrap of Corvanta Connector Agent."})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    EXPECT_NE(log.find("<?xml version=\"1.0\""), std::string::npos);
    agent->signal(SIGTERM);
    expectExit(*agent, 0);
}

TEST_F(AgentEndToEndTest, CommandEntryStartsAndStopsForItsWrapper) {
    for (const auto& arguments :
         {std::vector<std::string>{}, std::vector<std::string>{"stop", "extra"}}) {
        AgentProcess::Options options;
        options.executable = EXECUTABLES / "corvanta-agent-daemon";
        options.arguments = arguments;
        options.workingDirectory = installation_.root();
        AgentProcess usage(options);
        expectExit(usage, 1);
        EXPECT_EQ(usage.standardOutput(), "Arguments: start config_path\n       or: stop\n");
    }
    // Under the wrapper, the signal is its "stop": the stop sequence runs, then the process ends.
    auto agent = startConnected(Entry::DAEMON);
    agent->signal(SIGTERM);
    expectExit(*agent, 0);
    EXPECT_NE(installation_.logText().find("Corvanta Connector Agent stopped."), std::string::npos);
    expectNoLockFiles();
}

}  // namespace
