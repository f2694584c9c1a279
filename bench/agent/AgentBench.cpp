// The agent process as a whole: the console executable started against a local server, timed
// from its start to "Corvanta Connector Agent started." and to its credentials frame; its
// resident memory idle and connected; then one DISCOVER task, with the peaks of resident memory
// and threads while it runs. Prints one line per figure.
//
//     agent_bench <corvanta-agent-console> FIRST LAST INTERVAL_MS TIMEOUT_MS
//
// Meant for bench/agent/run-agent-bench.sh, which runs it in a private network namespace with
// snmpd on udp:0.0.0.0:161 answering every 127/8 address.
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/agent/AgentInstallation.h"
#include "support/agent/AgentProcess.h"
#include "support/agent/AgentScenario.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using support::agent::AgentInstallation;
using support::agent::AgentProcess;
using support::agent::AgentServer;

long statusField(pid_t pid, const char* name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::string prefix = std::string(name) + ":";
    while (std::getline(in, line))
        if (line.rfind(prefix, 0) == 0)
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    return -1;
}

double millisSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void prepare(const AgentInstallation& installation, const AgentServer& server) {
    installation.writeAgentProperties(server.serverUrl());
    // One plain file down to CONFIG, the level of the "started" line.
    installation.write("log.properties", "logging.directory=" + installation.logs().string() +
                                             "\nlogging.handler.main.filename=agent.log\n"
                                             "logging.handler.main.level=CONFIG\n"
                                             "logging.handler.main.limit=0\n"
                                             "logging.handler.main.count=1\n");
    installation.write("certificate", "bench-token\n");
}

std::unique_ptr<AgentProcess> start(const std::string& console,
                                    const AgentInstallation& installation) {
    AgentProcess::Options options;
    options.executable = console;
    options.arguments = {installation.config().string()};
    options.workingDirectory = installation.root();
    return std::make_unique<AgentProcess>(options);
}

bool logHas(const AgentInstallation& installation, const std::string& text) {
    std::ifstream in(installation.logs() / "agent.log");
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return content.find(text) != std::string::npos;
}

void report(const char* what, std::vector<double> values, const char* unit) {
    std::sort(values.begin(), values.end());
    std::printf("%-44s min %8.2f  median %8.2f  max %8.2f %s (%zu runs)\n", what, values.front(),
                values[values.size() / 2], values.back(), unit, values.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr,
                     "usage: %s <corvanta-agent-console> FIRST LAST INTERVAL_MS TIMEOUT_MS\n",
                     argv[0]);
        return 2;
    }
    const std::string console = argv[1];

    // Start-up, each run a fresh installation and a fresh server.
    std::vector<double> toStarted, toCredentials;
    for (int run = 0; run < 10; ++run) {
        AgentServer server;
        AgentInstallation installation;
        prepare(installation, server);
        const auto begin = Clock::now();
        auto agent = start(console, installation);
        while (!logHas(installation, "Corvanta Connector Agent started.")) {
            if (millisSince(begin) > 10000) {
                std::fprintf(stderr, "no start within 10 s:\n%s", agent->standardError().c_str());
                return 1;
            }
            std::this_thread::sleep_for(100us);
        }
        toStarted.push_back(millisSince(begin));
        if (!server.awaitAgent(0, 10s)) return 1;
        toCredentials.push_back(millisSince(begin));
        agent->signal(SIGTERM);
        agent->waitForExit(20s);
    }
    report("start to \"Corvanta Connector Agent started.\"", toStarted, "ms");
    report("start to credentials frame at the server", toCredentials, "ms");

    AgentServer server;
    AgentInstallation installation;
    prepare(installation, server);
    auto agent = start(console, installation);
    if (!server.awaitAgent(0, 10s)) return 1;
    std::this_thread::sleep_for(2s);
    std::printf("idle and connected: resident %ld kB, threads %ld\n",
                statusField(agent->pid(), "VmRSS"), statusField(agent->pid(), "Threads"));

    const std::string first = argv[2], last = argv[3];
    const long interval = std::atol(argv[4]), timeout = std::atol(argv[5]);
    server.sendTask(0,
                    support::agent::DemoTasks::discover("bench", first, last, timeout, interval));
    const auto begin = Clock::now();
    long peakRss = 0, peakThreads = 0;
    std::shared_ptr<const connector::api::v1::TaskResponse> done;
    while (!done && millisSince(begin) < 600000) {
        peakRss = std::max(peakRss, statusField(agent->pid(), "VmRSS"));
        peakThreads = std::max(peakThreads, statusField(agent->pid(), "Threads"));
        done = server.awaitState(0, "bench", "SUCCEEDED", 5ms);
    }
    const double seconds = millisSince(begin) / 1000.0;
    long found = 0;
    for (const auto& response : server.responsesOf(0, "bench"))
        if (response->getState()->getName() == "RUNNING" && response->getData()) ++found;
    std::printf(
        "discovery %s-%s interval %ld ms timeout %ld ms: %s in %.2f s, %ld devices found, "
        "peak resident %ld kB, peak threads %ld\n",
        first.c_str(), last.c_str(), interval, timeout, done ? "SUCCEEDED" : "unfinished", seconds,
        found, peakRss, peakThreads);
    std::this_thread::sleep_for(2s);
    std::printf("after the discovery: resident %ld kB, threads %ld\n",
                statusField(agent->pid(), "VmRSS"), statusField(agent->pid(), "Threads"));
    agent->signal(SIGTERM);
    agent->waitForExit(20s);
    return done ? 0 : 1;
}
