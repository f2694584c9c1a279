// Throughput of the SNMP engine: (a) 64 threads doing synchronous SNMPv2c GETs over the one
// socket, against the scripted minimal responder (in a child process, so that only the engine's
// CPU time is counted) and against snmpd; (b) a walk of snmpd's whole tree with the engine and
// with Net-SNMP's snmpbulkwalk -Cr10 against the same agent; (c) both again with SNMPv3 at
// authPriv (SHA, AES), with the cost of one pass-phrase key beside them: the engine makes those
// once per user and pass phrase, never per request.
//
//     tests/support/snmp/run-with-peers.sh build/<dir>/bench/snmp/snmp_bench [seconds] [gets]
//
// Without the peers (run directly) only the minimal responder is measured; with "gets" the
// walks are left out (for repeated runs and profiles of the GETs alone).
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/snmp/CommunityTarget.h"
#include "platform/snmp/DefaultPDUFactory.h"
#include "platform/snmp/MPv3.h"
#include "platform/snmp/SecurityModels.h"
#include "platform/snmp/Snmp.h"
#include "platform/snmp/TreeUtils.h"
#include "platform/snmp/USM.h"
#include "platform/snmp/UdpTransportMappingImpl.h"
#include "platform/snmp/UserTarget.h"
#include "platform/snmp/security/AesPrivacyProtocol.h"
#include "platform/snmp/security/HmacAuthenticationProtocol.h"
#include "platform/snmp/security/SecurityProtocols.h"
#include "platform/snmp/smi/Integer32.h"
#include "support/snmp/TestAgent.h"

using namespace platform::snmp;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int THREADS = 64;
constexpr std::uint32_t KEYS = 100;

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// CPU seconds a process has used so far, from /proc.
double processCpuSeconds(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {
        if (i == 14) utime = std::stol(field);
        if (i == 15) {
            stime = std::stol(field);
            break;
        }
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

struct Responder {
    pid_t pid = -1;
    UdpAddress address;
};

// The minimal responder in a child process that dies with this one.
Responder startResponder() {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) std::exit(1);
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        close(pipeFds[0]);
        support::snmp::TestAgent agent;
        agent.recordRequests(false);
        for (std::uint32_t t = 0; t < THREADS; ++t) {
            for (std::uint32_t k = 0; k < KEYS; ++k) {
                agent.set(smi::OID({1, 3, 6, 1, 4, 1, 99, t, k}),
                          smi::Integer32::of(static_cast<std::int32_t>(t * KEYS + k)));
            }
        }
        const std::uint16_t port = agent.address().getPort();
        if (write(pipeFds[1], &port, sizeof port) != sizeof port) _exit(1);
        pause();
        _exit(0);
    }
    close(pipeFds[1]);
    std::uint16_t port = 0;
    if (read(pipeFds[0], &port, sizeof port) != sizeof port) std::exit(1);
    close(pipeFds[0]);
    return {pid, UdpAddress({127, 0, 0, 1}, port)};
}

struct Result {
    double seconds = 0;
    long requests = 0;
    long mismatched = 0;
    long unanswered = 0;
    double cpu = 0;
    double peerCpu = 0;
};

void print(const char* name, const Result& r) {
    std::printf(
        "%-34s %10.0f req/s  %6.2f us CPU/req  %ld requests  %ld mismatched  %ld unanswered", name,
        static_cast<double>(r.requests) / r.seconds,
        r.cpu * 1e6 / static_cast<double>(std::max(1L, r.requests)), r.requests, r.mismatched,
        r.unanswered);
    if (r.peerCpu > 0) {
        std::printf("  peer CPU %.0f%% of one core, %.2f us/req", 100 * r.peerCpu / r.seconds,
                    r.peerCpu * 1e6 / static_cast<double>(std::max(1L, r.requests)));
    }
    std::printf("\n");
}

// 64 threads GET for `seconds`; check(thread, index, response) says whether the answer matches.
template <class MakeOid, class Check>
Result hammer(Snmp& snmp, const Target& target, double seconds, MakeOid makeOid, Check check,
              const std::string& peerPid = "") {
    std::atomic<bool> stop{false};
    std::atomic<long> requests{0}, mismatched{0}, unanswered{0};
    const double cpu0 = cpuSeconds();
    const double peer0 = peerPid.empty() ? 0 : processCpuSeconds(peerPid);
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (std::uint32_t i = 0; !stop.load(std::memory_order_relaxed); ++i) {
                PDU pdu(PDU::GET);
                pdu.addOID(makeOid(t, i));
                const ResponseEvent event = snmp.send(pdu, target);
                requests.fetch_add(1, std::memory_order_relaxed);
                if (!event.getResponse()) {
                    unanswered.fetch_add(1, std::memory_order_relaxed);
                } else if (event.getResponse()->getRequestID() !=
                               event.getRequest()->getRequestID() ||
                           !check(t, i, *event.getResponse())) {
                    mismatched.fetch_add(1, std::memory_order_relaxed);
                }
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (auto& thread : threads) thread.join();
    Result r;
    r.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    r.cpu = cpuSeconds() - cpu0;
    r.peerCpu = peerPid.empty() ? 0 : processCpuSeconds(peerPid) - peer0;
    r.requests = requests;
    r.mismatched = mismatched;
    r.unanswered = unanswered;
    return r;
}

double walkSeconds(Snmp& snmp, const Target& target, std::size_t& bindings) {
    const auto start = Clock::now();
    TreeUtils walker(snmp, std::make_shared<DefaultPDUFactory>());
    const auto events = walker.getSubtree(target, smi::OID({1}));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    bindings = 0;
    for (const auto& e : events) bindings += e.getVariableBindings().size();
    return seconds;
}

double commandSeconds(const std::string& command) {
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
    const bool walks = !(argc > 2 && std::string(argv[2]) == "gets");
    const Responder responder = startResponder();
    // The USM the session's SNMPv3 processing finds in the registry, as the agent registers it.
    platform::snmp::security::SecurityProtocols::getInstance().addDefaultProtocols();
    SecurityModels::getInstance().addSecurityModel(
        std::make_shared<USM>(platform::snmp::security::SecurityProtocols::getInstance(),
                              MPv3::createLocalEngineID(), 0));

    auto transport = std::make_shared<UdpTransportMappingImpl>();
    Snmp snmp(transport);
    snmp.listen();

    CommunityTarget minimal(responder.address, *smi::OctetString::fromString("public"));
    minimal.setVersion(1);
    minimal.setTimeout(2000);
    minimal.setRetries(1);
    const Result a = hammer(
        snmp, minimal, seconds,
        [](int t, std::uint32_t i) {
            return smi::OID({1, 3, 6, 1, 4, 1, 99, static_cast<std::uint32_t>(t), i % KEYS});
        },
        [](int t, std::uint32_t i, const PDU& response) {
            return response.size() == 1 &&
                   response.get(0).variable()->toString() ==
                       std::to_string(static_cast<std::uint32_t>(t) * KEYS + i % KEYS);
        });
    print("v2c GET, 64 threads, minimal", a);
    kill(responder.pid, SIGTERM);
    waitpid(responder.pid, nullptr, 0);

    const char* full = std::getenv("SNMP_PEER_FULL");
    if (!full || std::getenv("SNMP_PEERS_UNAVAILABLE")) {
        std::printf("snmpd not available (run under tests/support/snmp/run-with-peers.sh)\n");
        return a.mismatched == 0 ? 0 : 1;
    }
    std::string snmpdPid;
    if (const char* pids = std::getenv("SNMP_PEERS_PIDS")) std::istringstream(pids) >> snmpdPid;

    CommunityTarget agent(UdpAddress::parse(full), *smi::OctetString::fromString("public"));
    agent.setVersion(1);
    agent.setTimeout(2000);
    agent.setRetries(1);
    // The values of a few stable objects, read once, to check every answer against.
    const std::vector<smi::OID> oids = {
        smi::OID::parse("1.3.6.1.2.1.1.1.0"),    smi::OID::parse("1.3.6.1.2.1.1.2.0"),
        smi::OID::parse("1.3.6.1.2.1.1.4.0"),    smi::OID::parse("1.3.6.1.2.1.1.5.0"),
        smi::OID::parse("1.3.6.1.2.1.1.6.0"),    smi::OID::parse("1.3.6.1.2.1.1.7.0"),
        smi::OID::parse("1.3.6.1.2.1.2.2.1.2.1")};
    std::vector<std::string> values;
    for (const auto& oid : oids) {
        PDU pdu(PDU::GET);
        pdu.addOID(oid);
        const auto event = snmp.send(pdu, agent);
        values.push_back(event.getResponse() ? event.getResponse()->get(0).toString() : "");
    }
    const Result b = hammer(
        snmp, agent, seconds, [&](int t, std::uint32_t i) { return oids[(t + i) % oids.size()]; },
        [&](int t, std::uint32_t i, const PDU& response) {
            return response.size() == 1 &&
                   response.get(0).toString() == values[(t + i) % oids.size()];
        },
        snmpdPid);
    print("v2c GET, 64 threads, snmpd", b);

    std::vector<double> ours, theirs;
    std::size_t bindings = 0;
    const std::string bulkwalk =
        std::string("snmpbulkwalk -v2c -c public -Cr10 -On -t 2 -r 1 ") + full + " .1 > /dev/null";
    for (int i = 0; walks && i < 5; ++i) {
        ours.push_back(walkSeconds(snmp, agent, bindings));
        theirs.push_back(commandSeconds(bulkwalk));
    }
    if (walks) {
        std::printf(
            "whole-tree v2c walk (%zu bindings): engine %.3f s, snmpbulkwalk -Cr10 %.3f s, "
            "ratio %.2f (median of 5)\n",
            bindings, median(ours), median(theirs), median(ours) / median(theirs));
    }

    // SNMPv3, authPriv with SHA and AES, against the same agent.
    namespace security = platform::snmp::security;
    UserTarget v3(UdpAddress::parse(full), *smi::OctetString::fromString("shaaesUser"),
                  SecurityLevel::AUTH_PRIV);
    v3.setUser(std::make_shared<const security::UsmUser>(
        *smi::OctetString::fromString("shaaesUser"), security::HmacAuthenticationProtocol::SHA_ID,
        *smi::OctetString::fromString("shaauthpass"), security::AesPrivacyProtocol::AES128_ID,
        *smi::OctetString::fromString("aesprivpass")));
    v3.setTimeout(2000);
    v3.setRetries(1);
    std::vector<std::string> v3Values;
    for (const auto& oid : oids) {
        PDU pdu(PDU::GET);
        pdu.addOID(oid);
        const auto event = snmp.send(pdu, v3);
        v3Values.push_back(event.getResponse() ? event.getResponse()->get(0).toString() : "");
    }
    const Result c = hammer(
        snmp, v3, seconds, [&](int t, std::uint32_t i) { return oids[(t + i) % oids.size()]; },
        [&](int t, std::uint32_t i, const PDU& response) {
            return response.size() == 1 &&
                   response.get(0).toString() == v3Values[(t + i) % oids.size()];
        },
        snmpdPid);
    print("v3 authPriv SHA/AES GET, 64 threads, snmpd", c);
    const auto keyStart = Clock::now();
    const double keyCpu0 = cpuSeconds();
    security::HmacAuthenticationProtocol::sha1()->passwordToKey(
        smi::OctetString::fromString("shaauthpass")->value());
    std::printf(
        "one SHA pass-phrase key: %.2f ms (%.0f us CPU), made once per user and pass phrase\n",
        std::chrono::duration<double, std::milli>(Clock::now() - keyStart).count(),
        (cpuSeconds() - keyCpu0) * 1e6);

    std::vector<double> v3Ours, v3Theirs;
    const std::string v3Bulkwalk =
        std::string("snmpbulkwalk -v3 -l authPriv -u shaaesUser -a SHA -A shaauthpass -x AES ") +
        "-X aesprivpass -Cr10 -On -t 2 -r 1 " + full + " .1 > /dev/null";
    for (int i = 0; walks && i < 5; ++i) {
        v3Ours.push_back(walkSeconds(snmp, v3, bindings));
        v3Theirs.push_back(commandSeconds(v3Bulkwalk));
    }
    if (walks) {
        std::printf(
            "whole-tree v3 authPriv walk (%zu bindings): engine %.3f s, snmpbulkwalk -Cr10 %.3f s, "
            "ratio %.2f (median of 5)\n",
            bindings, median(v3Ours), median(v3Theirs), median(v3Ours) / median(v3Theirs));
    }
    snmp.close();
    return a.mismatched == 0 && b.mismatched == 0 && c.mismatched == 0 ? 0 : 1;
}
