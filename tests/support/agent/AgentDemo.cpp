// The README's run command, after the build: the agent's console entry against a local scene
// inside the private network namespace of run-with-peers.sh. snmpd (started by that script),
// a TIPSI printer and an HTTP device share 127.0.0.2; a server on 127.0.0.1 sends one QUERY and
// one DISCOVER and prints every task response as it decoded it; then the agent is stopped and
// everything the demo started ends with it.
//
//     agent_demo <corvanta-agent-console> <example configuration folder>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/agent/AgentInstallation.h"
#include "support/agent/AgentProcess.h"
#include "support/agent/AgentScenario.h"

namespace {

using namespace std::chrono_literals;
using support::agent::AgentServer;

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// Prints the task's responses as they arrive, until one has a final state.
bool follow(const AgentServer& server, const std::string& taskId) {
    std::size_t printed = 0;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto responses = server.responsesOf(0, taskId);
        for (; printed < responses.size(); ++printed) {
            const auto& response = responses[printed];
            say("  server received: " + support::agent::describe(*response));
            const std::string state = response->getState()->getName().value_or("");
            if (state == "SUCCEEDED") return true;
            if (state == "FAILED" || state == "STOPPED") return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    say("  no final response within 60 s");
    return false;
}

std::string readText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

int demo(const std::filesystem::path& console, const std::filesystem::path& example) {
    const std::string device = "127.0.0.2";
    support::agent::DemoDevice peers(device);
    AgentServer server;
    support::agent::AgentInstallation installation;
    installation.writeAgentProperties(server.serverUrl());
    installation.write("log.properties", readText(example / "log.properties"));
    installation.write("certificate", "demo-token\n");
    say("device " + device + ": snmpd on port 161, TIPSI printer on 9300, HTTP on 80");
    say("server " + server.serverUrl() + "; agent installation " + installation.root().string());

    support::agent::AgentProcess::Options options;
    options.executable = console;
    options.arguments = {"config"};
    options.workingDirectory = installation.root();
    support::agent::AgentProcess agent(options);
    if (!server.awaitAgent(0, 15s)) {
        say("the agent did not connect:\n" + agent.standardOutput() + agent.standardError());
        return 1;
    }
    say("agent connected: " + server.credentials(0)->toString());

    say("server sends QUERY q-1: sysName.0 (SNMP GET), the system subtree (SNMP WALK), a TIPSI "
        "command, HTTP GET /status");
    server.sendTask(0, support::agent::DemoTasks::query("q-1", device));
    const bool queried = follow(server, "q-1");

    say("server sends DISCOVER d-1: 127.0.0.1 to 127.0.0.10, SNMPv1 probes for sysName.0");
    server.sendTask(0,
                    support::agent::DemoTasks::discover("d-1", "127.0.0.1", "127.0.0.10", 500, 10));
    const bool discovered = follow(server, "d-1");

    say("stopping the agent (SIGTERM)");
    agent.signal(SIGTERM);
    const auto ending = agent.waitForExit(20s);
    server.socket().awaitClosed(0, 5s);
    if (auto close = server.socket().closeReceived(0))
        say("server: the agent closed the link with " + std::to_string(close->code) + " \"" +
            close->reason + "\"");
    if (!ending) {
        say("the agent did not end within 20 s");
        return 1;
    }
    say(ending->exitStatus ? "agent ended with status " + std::to_string(*ending->exitStatus)
                           : "agent ended by signal " + std::to_string(ending->signal.value_or(0)));
    say(queried && discovered ? "demo finished: both tasks succeeded"
                              : "demo finished with a failed task");
    return queried && discovered ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <corvanta-agent-console> <example configuration folder>\n",
                     argv[0]);
        return 2;
    }
    if (std::getenv("SNMP_PEER_FULL") == nullptr) {
        std::fprintf(stderr,
                     "The demo needs a private network namespace (unshare -rn) and snmpd; run it "
                     "through tests/support/snmp/run-with-peers.sh, as scripts/demo does.\n");
        return 1;
    }
    try {
        return demo(std::filesystem::absolute(argv[1]), std::filesystem::absolute(argv[2]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "demo failed: %s\n", e.what());
        return 1;
    }
}
