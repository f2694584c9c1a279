// SNMPv3 against real agents in a private network namespace (run-with-peers.sh): Debian's
// snmpd with every user of the full agent and, started here, one more snmpd whose privacy keys
// need the key extension and a pysnmp agent with an engine of its own. Each user gets what
// Net-SNMP's snmpget prints; the REPORTs of refused requests are the answer; a restarted
// agent answers in one call; many threads share the session.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/lang/Exceptions.h"
#include "platform/snmp/DefaultPDUFactory.h"
#include "platform/snmp/NetSnmpTools.h"
#include "platform/snmp/ScopedPDU.h"
#include "platform/snmp/TreeUtils.h"
#include "platform/snmp/V3Fixture.h"
#include "platform/snmp/security/UsmStats.h"

extern char** environ;

namespace platform::snmp {
namespace {

using namespace test;
namespace fs = std::filesystem;
using security::UsmStats;

// A child process started here and stopped by its process id.
class Process {
  public:
    // `environment` adds to (or replaces in) this process's environment.
    Process(const std::vector<std::string>& argv, const fs::path& output,
            const std::vector<std::string>& environment = {}) {
        std::vector<std::string> variables = environment;
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const auto name = entry.substr(0, entry.find('=') + 1);
            bool replaced = false;
            for (const auto& v : environment) replaced = replaced || v.rfind(name, 0) == 0;
            if (!replaced) variables.push_back(entry);
        }
        std::vector<char*> envp;
        for (auto& v : variables) envp.push_back(v.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        if (posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), envp.data()) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Process() { stop(); }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    void stop() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
};

// Sees every incoming PDU ahead of the session, as the session provider's REPORT responder
// does, and keeps the REPORTs.
class ReportRecorder final : public CommandResponder {
  public:
    void processPdu(CommandResponderEvent& event) override {
        if (event.getPDU()->getType() != PDU::REPORT) return;
        std::lock_guard lock(mutex_);
        reports_.push_back(event.getPDU());
    }
    std::vector<std::shared_ptr<const PDU>> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(reports_, {});
    }
    std::size_t count(const smi::OID& counter) {
        std::size_t n = 0;
        for (const auto& report : take())
            for (const auto& vb : report->getVariableBindings()) n += vb.oid() == counter;
        return n;
    }

  private:
    std::mutex mutex_;
    std::vector<std::shared_ptr<const PDU>> reports_;
};

struct V3Engine : Engine {
    std::shared_ptr<ReportRecorder> reports = std::make_shared<ReportRecorder>();
    V3Engine() {
        registeredUsm();
        const auto session = snmp.getCommandResponder();
        snmp.removeCommandResponder(session);
        snmp.addCommandResponder(reports);
        snmp.addCommandResponder(session);
    }
    MPv3& mpv3() {
        return dynamic_cast<MPv3&>(*snmp.getMessageDispatcher().getMessageProcessingModel(3));
    }
};

ScopedPDU scopedGet(const std::vector<const char*>& oids) {
    ScopedPDU pdu(PDU::GET);
    for (const char* oid : oids) pdu.addOID(smi::OID::parse(oid));
    return pdu;
}

const V3User FULL_USERS[] = {
    {"noAuthUser", nullptr, nullptr, nullptr, nullptr},
    {"md5User", "MD5", "md5authpass", nullptr, nullptr},
    {"md5desUser", "MD5", "md5authpass", "DES", "desprivpass"},
    {"shaUser", "SHA", "shaauthpass", nullptr, nullptr},
    {"shaaesUser", "SHA", "shaauthpass", "AES", "aesprivpass"},
    {"sha256aes256User", "SHA-256", "sha256authpass", "AES-256", "aes256privpass"},
    {"sha512aes192User", "SHA-512", "sha512authpass", "AES-192", "aes192privpass"},
};
// Served by snmpd-v3.conf.in; each privacy key but the DES one needs the key extension.
const V3User EXTENDED_USERS[] = {
    {"shaaes256User", "SHA", "shaauthpass", "AES-256", "aes256privpass"},
    {"md5aes192User", "MD5", "md5authpass", "AES-192", "aes192privpass"},
    {"md5aes256User", "MD5", "md5authpass", "AES-256", "aes256privpass"},
    {"sha224aes256User", "SHA-224", "sha224authpass", "AES-256", "aes256privpass"},
    {"sha384desUser", "SHA-384", "sha384authpass", "DES", "desprivpass"},
};
// Served by pysnmp-v3-agent.py.
const V3User PYSNMP_USERS[] = {
    {"shaaes256User", "SHA", "shaauthpass", "AES-256", "aes256privpass"},
    {"md5aes192User", "MD5", "md5authpass", "AES-192", "aes192privpass"},
    {"sha256aes256User", "SHA-256", "sha256authpass", "AES-256", "aes256privpass"},
};
const V3User& SHA_AES = FULL_USERS[4];

const std::vector<const char*> GET_OIDS = {
    "1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.2.0",     "1.3.6.1.2.1.1.3.0", "1.3.6.1.2.1.1.5.0",
    "1.3.6.1.2.1.1.6.0", "1.3.6.1.2.1.2.2.1.2.1", "1.3.6.1.2.1.1.9.0",
};

class V3Peers : public ::testing::Test {
  protected:
    static constexpr const char* OWN_AGENT = "127.0.0.4";
    static constexpr const char* PYSNMP_AGENT = "127.0.0.5";

    static void SetUpTestSuite() {
        if (!peer("SNMP_PEER_FULL")) return;
        char pattern[] = "/tmp/snmp-v3-peers.XXXXXX";
        work_ = new fs::path(::mkdtemp(pattern));
        std::ifstream in(fs::path(AGENT_SOURCE_DIR) / "tests/support/snmp/peers/snmpd-v3.conf.in");
        std::stringstream text;
        text << in.rdbuf();
        std::string conf = text.str();
        for (const auto& [key, value] :
             {std::pair<std::string, std::string>{"@ADDRESS@", OWN_AGENT},
              {"@PERSISTENT_DIR@", (*work_ / "persistent").string()}}) {
            for (auto at = conf.find(key); at != std::string::npos; at = conf.find(key))
                conf.replace(at, key.size(), value);
        }
        // Apart from the persistent folder: snmpd writes its own snmpd.conf there.
        fs::create_directory(*work_ / "persistent");
        fs::create_directory(*work_ / "conf");
        std::ofstream(*work_ / "conf" / "snmpd.conf") << conf;
        startOwnAgent();
        pysnmp_ = new Process(
            {"/usr/bin/python3", AGENT_SOURCE_DIR "/tests/support/snmp/peers/pysnmp-v3-agent.py",
             PYSNMP_AGENT},
            *work_ / "pysnmp.log");
        awaitAgent(PYSNMP_AGENT, PYSNMP_USERS[0], *work_ / "pysnmp.log");
    }

    static void TearDownTestSuite() {
        delete ownAgent_;
        delete pysnmp_;
        ownAgent_ = pysnmp_ = nullptr;
        if (work_) fs::remove_all(*work_);
        delete work_;
        work_ = nullptr;
    }

    static void startOwnAgent() {
        // Reading only our folders, persistent one included, so that a restart keeps the
        // engine ID and counts one boot more.
        const std::string persistent = (*work_ / "persistent").string();
        ownAgent_ = new Process({"snmpd", "-f", "-Lf", (*work_ / "snmpd.log").string(), "-p",
                                 (*work_ / "snmpd.pid").string()},
                                *work_ / "snmpd.out",
                                {"SNMPCONFPATH=" + (*work_ / "conf").string() + ":" + persistent,
                                 "SNMP_PERSISTENT_DIR=" + persistent});
        awaitAgent(OWN_AGENT, EXTENDED_USERS[0], *work_ / "snmpd.log");
    }

    static void restartOwnAgent() {
        ownAgent_->stop();
        delete ownAgent_;
        startOwnAgent();
    }

    // Until Net-SNMP's snmpget gets an answer from the agent: this engine's state stays as it is.
    static void awaitAgent(const char* address, const V3User& user, const fs::path& log) {
        const std::string command = "snmpget " + netSnmpOptions(user) + " -t 0.2 -r 0 -On " +
                                    address + " 1.3.6.1.2.1.1.1.0 > /dev/null 2>&1";
        for (int i = 0; i < 100; ++i) {
            if (std::system(command.c_str()) == 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        std::ifstream in(log);
        std::stringstream text;
        text << in.rdbuf();
        ADD_FAILURE() << "agent " << address << " did not start:\n" << text.str();
    }

    void SetUp() override {
        if (!peer("SNMP_PEER_FULL")) GTEST_SKIP() << "no SNMP peers (needs unshare -rn)";
        full = UdpAddress::parse(peer("SNMP_PEER_FULL"));
    }

    UdpAddress full;
    static inline fs::path* work_ = nullptr;
    static inline Process* ownAgent_ = nullptr;
    static inline Process* pysnmp_ = nullptr;
};

TEST_F(V3Peers, EveryUserGetsWhatSnmpgetPrints) {
    struct Case {
        const char* address;
        const V3User* user;
        std::vector<const char*> oids;
    };
    std::vector<Case> cases;
    for (const auto& u : FULL_USERS) cases.push_back({peer("SNMP_PEER_FULL"), &u, GET_OIDS});
    for (const auto& u : EXTENDED_USERS) cases.push_back({OWN_AGENT, &u, GET_OIDS});
    for (const auto& u : PYSNMP_USERS) {
        cases.push_back({PYSNMP_AGENT, &u, {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.2.0"}});
    }
    V3Engine engine;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.user->name) + " at " + c.address);
        const UserTarget target = userTarget(UdpAddress::parse(c.address), *c.user);
        const ResponseEvent event = engine.snmp.send(scopedGet(c.oids), target);
        ASSERT_TRUE(event.getResponse());
        EXPECT_EQ(event.getResponse()->getType(), PDU::RESPONSE);
        EXPECT_EQ(event.getPeerAddress(), target.getAddress());
        std::string command = "snmpget " + netSnmpOptions(*c.user) + " -On -Ox " + c.address;
        for (const char* oid : c.oids) command += std::string(" ") + oid;
        const Bindings expected = netSnmp(command);
        ASSERT_EQ(expected.size(), c.oids.size()) << command;
        EXPECT_EQ(firstDifference(stable(ours(event.getResponse()->getVariableBindings())),
                                  stable(expected)),
                  "");
    }
    // Every agent's engine ID was found within the first request to it.
    EXPECT_EQ(engine.reports->count(UsmStats::UNKNOWN_ENGINE_IDS), 3u);
}

TEST_F(V3Peers, WalkGivesWhatSnmpbulkwalkPrints) {
    V3Engine engine;
    const UserTarget target = userTarget(full, SHA_AES);
    for (const char* root : {"1.3.6.1.2.1.1", "1.3.6.1.2.1.2", "1.3.6.1.6.3.15"}) {
        SCOPED_TRACE(root);
        TreeUtils walker(engine.snmp, std::make_shared<DefaultPDUFactory>());
        std::vector<smi::VariableBinding> vbs;
        for (const auto& e : walker.getSubtree(target, smi::OID::parse(root))) {
            EXPECT_EQ(e.getStatus(), 0);
            vbs.insert(vbs.end(), e.getVariableBindings().begin(), e.getVariableBindings().end());
        }
        const Bindings expected = netSnmp("snmpbulkwalk " + netSnmpOptions(SHA_AES) +
                                          " -Cr10 -On -Ox " + full.inetAddressText() + " " + root);
        EXPECT_GT(vbs.size(), 0u);
        EXPECT_EQ(firstDifference(stable(ours(vbs)), stable(expected)), "");
    }
}

TEST_F(V3Peers, RefusedRequestsEndWithTheirReport) {
    const V3User wrongPass{"shaaesUser", "SHA", "wrongpass1", "AES", "aesprivpass"};
    const V3User unknownUser{"ghostUser", "SHA", "shaauthpass", "AES", "aesprivpass"};
    // md5User has no privacy key in the agent.
    const V3User noPrivacy{"md5User", "MD5", "md5authpass", "DES", "desprivpass"};
    const std::vector<std::pair<const V3User*, const smi::OID*>> cases = {
        {&wrongPass, &UsmStats::WRONG_DIGESTS},
        {&unknownUser, &UsmStats::UNKNOWN_USER_NAMES},
        {&noPrivacy, &UsmStats::UNSUPPORTED_SEC_LEVELS},
    };
    V3Engine engine;
    for (const auto& [user, counter] : cases) {
        SCOPED_TRACE(user->name);
        const UserTarget target = userTarget(full, *user);
        const ResponseEvent event = engine.snmp.send(scopedGet({"1.3.6.1.2.1.1.5.0"}), target);
        ASSERT_TRUE(event.getResponse());
        EXPECT_EQ(event.getPeerAddress(), target.getAddress());
        ASSERT_EQ(event.getResponse()->getType(), PDU::REPORT);
        ASSERT_EQ(event.getResponse()->size(), 1u);
        EXPECT_EQ(event.getResponse()->get(0).oid(), *counter);
        // The REPORT went through the responder chain before the request returned.
        EXPECT_EQ(engine.reports->count(*counter), 1u);
    }
}

TEST_F(V3Peers, RequestsThatCannotGoOutAtTheirLevelFailLocally) {
    V3Engine engine;
    const V3User authOnly{"shaaesUser", "SHA", "shaauthpass", nullptr, nullptr};
    EXPECT_THROW(engine.snmp.send(scopedGet({"1.3.6.1.2.1.1.5.0"}), userTarget(full, authOnly, 3)),
                 lang::IllegalArgumentException);
    for (int level : {0, 4, -1}) {
        EXPECT_THROW(
            engine.snmp.send(scopedGet({"1.3.6.1.2.1.1.5.0"}), userTarget(full, SHA_AES, level)),
            lang::IllegalArgumentException)
            << level;
    }
    UserTarget unknownProtocol = userTarget(full, SHA_AES);
    unknownProtocol.setUser(std::make_shared<const security::UsmUser>(
        *smi::OctetString::fromString("shaaesUser"), smi::OID::parse("1.3.6.1.4.1.99.1.1"),
        *smi::OctetString::fromString("shaauthpass")));
    unknownProtocol.setSecurityLevel(2);
    EXPECT_THROW(engine.snmp.send(scopedGet({"1.3.6.1.2.1.1.5.0"}), unknownProtocol),
                 lang::IllegalArgumentException);
    // Nothing went out, not even a discovery probe.
    EXPECT_TRUE(engine.reports->take().empty());
    EXPECT_FALSE(engine.mpv3().getEngineID(full));
}

// Relays datagrams between the engine and an agent and damages every answer.
class DamagingRelay {
  public:
    explicit DamagingRelay(UdpAddress agent) : agent_(agent) {
        front_ = bound(UdpAddress({127, 0, 0, 1}, 0));
        back_ = bound(UdpAddress({127, 0, 0, 1}, 0));
        thread_ = std::thread([this] { run(); });
    }
    ~DamagingRelay() {
        stop_ = true;
        thread_.join();
        ::close(front_);
        ::close(back_);
    }
    UdpAddress address() const {
        sockaddr_in sa{};
        socklen_t length = sizeof sa;
        ::getsockname(front_, reinterpret_cast<sockaddr*>(&sa), &length);
        return UdpAddress::fromSockaddr(sa);
    }
    std::atomic<int> damaged{0};

  private:
    static int bound(UdpAddress address) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const sockaddr_in sa = address.toSockaddr();
        ::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
        return fd;
    }
    void run() {
        std::uint8_t buffer[65536];
        sockaddr_in client{};
        while (!stop_) {
            pollfd fds[2] = {{front_, POLLIN, 0}, {back_, POLLIN, 0}};
            if (::poll(fds, 2, 50) <= 0) continue;
            if (fds[0].revents & POLLIN) {
                socklen_t length = sizeof client;
                const auto n = ::recvfrom(front_, buffer, sizeof buffer, 0,
                                          reinterpret_cast<sockaddr*>(&client), &length);
                const sockaddr_in to = agent_.toSockaddr();
                if (n > 0)
                    ::sendto(back_, buffer, n, 0, reinterpret_cast<const sockaddr*>(&to),
                             sizeof to);
            }
            if (fds[1].revents & POLLIN) {
                const auto n = ::recv(back_, buffer, sizeof buffer, 0);
                if (n <= 0) continue;
                // The last octet lies in the (encrypted) scoped PDU: an authenticated message no
                // longer authenticates; an unauthenticated REPORT only changes its counter.
                buffer[n - 1] ^= 0x01;
                ++damaged;
                ::sendto(front_, buffer, n, 0, reinterpret_cast<const sockaddr*>(&client),
                         sizeof client);
            }
        }
    }
    UdpAddress agent_;
    int front_ = -1;
    int back_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST_F(V3Peers, AnswersThatFailAuthenticationAreDropped) {
    V3Engine engine;
    DamagingRelay relay(full);
    for (const V3User* user : {&FULL_USERS[1], &SHA_AES, &FULL_USERS[6]}) {
        SCOPED_TRACE(user->name);
        const UserTarget target = userTarget(relay.address(), *user, std::nullopt, 300, 1);
        const int before = relay.damaged.load();
        const ResponseEvent event = engine.snmp.send(scopedGet({"1.3.6.1.2.1.1.5.0"}), target);
        EXPECT_FALSE(event.getResponse());
        EXPECT_FALSE(event.getPeerAddress());
        // The agent answered every transmission; nothing of it was delivered.
        EXPECT_GE(relay.damaged.load() - before, 2);
    }
}

TEST_F(V3Peers, RestartedAgentAnswersInOneCall) {
    V3Engine engine;
    const UdpAddress own = UdpAddress::parse(OWN_AGENT);
    const V3User& user = EXTENDED_USERS[0];
    ASSERT_TRUE(
        engine.snmp.send(scopedGet({"1.3.6.1.2.1.1.5.0"}), userTarget(own, user)).getResponse());
    const auto engineID = engine.mpv3().getEngineID(own);
    ASSERT_TRUE(engineID);
    const auto before = registeredUsm()->getTimeTable().getEngineTime(*engineID);
    ASSERT_TRUE(before);
    engine.reports->take();

    restartOwnAgent();
    const ResponseEvent event = engine.snmp.send(scopedGet({"1.3.6.1.2.1.1.5.0"}),
                                                 userTarget(own, user, std::nullopt, 2000, 0));
    ASSERT_TRUE(event.getResponse());
    EXPECT_EQ(event.getResponse()->getType(), PDU::RESPONSE);
    EXPECT_EQ(event.getResponse()->get(0).variable()->toString(), "v3-agent");
    // One notInTimeWindows REPORT taught the new boots; the engine ID stayed.
    EXPECT_EQ(engine.reports->count(UsmStats::NOT_IN_TIME_WINDOWS), 1u);
    EXPECT_EQ(engine.mpv3().getEngineID(own)->value(), engineID->value());
    EXPECT_EQ(registeredUsm()->getTimeTable().getEngineTime(*engineID)->engineBoots,
              before->engineBoots + 1);
}

TEST_F(V3Peers, ManyThreadsShareTheSession) {
    // Same user names with right and wrong pass phrases at once: the wrong ones never borrow
    // the right ones' keys, nor the other way round.
    const V3User wrongPass{"shaaesUser", "SHA", "wrongpass1", "AES", "aesprivpass"};
    const V3User* users[] = {&SHA_AES, &FULL_USERS[5], &FULL_USERS[2], &FULL_USERS[6], &wrongPass};
    constexpr int THREADS = 10;
    constexpr int REQUESTS = 30;
    V3Engine engine;
    std::atomic<int> answered{0};
    std::atomic<int> refused{0};
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            const V3User& user = *users[t % std::size(users)];
            const UserTarget target = userTarget(full, user, std::nullopt, 3000, 2);
            for (int i = 0; i < REQUESTS; ++i) {
                const ResponseEvent event =
                    engine.snmp.send(scopedGet({"1.3.6.1.2.1.1.5.0"}), target);
                const auto& response = event.getResponse();
                if (&user == &wrongPass) {
                    (response && response->getType() == PDU::REPORT &&
                             response->get(0).oid() == UsmStats::WRONG_DIGESTS
                         ? refused
                         : wrong)++;
                } else {
                    (response && response->getType() == PDU::RESPONSE &&
                             response->get(0).variable()->toString() == "loopback-agent"
                         ? answered
                         : wrong)++;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(answered.load(), (THREADS - THREADS / 5) * REQUESTS);
    EXPECT_EQ(refused.load(), THREADS / 5 * REQUESTS);
}

}  // namespace
}  // namespace platform::snmp
