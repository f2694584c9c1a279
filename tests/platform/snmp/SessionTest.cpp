// Synchronous requests against the scripted agent: answers and their peers, time-outs and
// retries, faults, cancellation, shutdown, the responder chain, and many threads at once.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "platform/lang/Cancellation.h"
#include "platform/lang/Exceptions.h"
#include "platform/snmp/DefaultPDUFactory.h"
#include "platform/snmp/EngineFixture.h"
#include "platform/snmp/MPv2c.h"
#include "platform/snmp/TreeUtils.h"
#include "platform/snmp/smi/Counter32.h"
#include "platform/snmp/smi/Integer32.h"
#include "platform/snmp/smi/Null.h"
#include "platform/snmp/smi/OctetString.h"
#include "support/snmp/TestAgent.h"

namespace platform::snmp {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using support::snmp::TestAgent;

const smi::OID SYS_NAME = smi::OID::parse("1.3.6.1.2.1.1.5.0");

class SessionTest : public ::testing::Test {
  protected:
    SessionTest() { agent.set(SYS_NAME, smi::OctetString::fromString("printer")); }
    Engine engine;
    TestAgent agent;
};

std::string valueOf(const ResponseEvent& event, std::size_t i = 0) {
    return event.getResponse()->get(i).variable()->toString();
}

TEST_F(SessionTest, GetReturnsTheAnswerAndTheAnsweringPeer) {
    for (int version : {SnmpConstants::VERSION_1, SnmpConstants::VERSION_2C}) {
        SCOPED_TRACE(version);
        const ResponseEvent event = engine.snmp.send(getPdu({"1.3.6.1.2.1.1.5.0"}),
                                                     communityTarget(agent.address(), version));
        ASSERT_TRUE(event.getResponse());
        EXPECT_EQ(event.getResponse()->getType(), PDU::RESPONSE);
        EXPECT_EQ(valueOf(event), "printer");
        EXPECT_EQ(event.getPeerAddress(), agent.address());
        EXPECT_EQ(event.getResponse()->getRequestID(), event.getRequest()->getRequestID());
        EXPECT_FALSE(event.getError());
    }
    // Every request gets a fresh id.
    const auto requests = agent.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].pdu.getRequestID(), requests[1].pdu.getRequestID());
    EXPECT_EQ(requests[0].version, SnmpConstants::VERSION_1);
    EXPECT_EQ(requests[1].community, "public");
}

TEST_F(SessionTest, RetriesResendTheSameRequestAfterEachTimeout) {
    agent.dropFirst(2);
    const ResponseEvent event =
        engine.snmp.send(getPdu({"1.3.6.1.2.1.1.5.0"}), communityTarget(agent.address(), 1, 50, 2));
    ASSERT_TRUE(event.getResponse());
    EXPECT_EQ(valueOf(event), "printer");
    EXPECT_EQ(agent.datagramsReceived(), 3);
    const auto requests = agent.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].pdu.getRequestID(), event.getRequest()->getRequestID());
}

TEST_F(SessionTest, SilenceEndsAfterTimeoutTimesTransmissions) {
    agent.silenceAfter(0);
    struct Case {
        std::int64_t timeout;
        int retries;
    };
    for (const Case c : {Case{40, 0}, Case{30, 2}, Case{0, 1}}) {
        SCOPED_TRACE(c.retries);
        const int before = agent.datagramsReceived();
        const auto start = Clock::now();
        const ResponseEvent event =
            engine.snmp.send(getPdu({"1.3.6.1.2.1.1.5.0"}),
                             communityTarget(agent.address(), 1, c.timeout, c.retries));
        const auto elapsed = Clock::now() - start;
        EXPECT_FALSE(event.getResponse());
        EXPECT_FALSE(event.getPeerAddress());
        EXPECT_FALSE(event.getError());
        EXPECT_GE(elapsed, std::chrono::milliseconds(c.timeout * (c.retries + 1)));
        EXPECT_LT(elapsed, std::chrono::milliseconds(c.timeout * (c.retries + 1)) + 1500ms);
        // The agent sees every transmission; wait briefly for the last one to arrive.
        for (int i = 0; i < 100 && agent.datagramsReceived() < before + c.retries + 1; ++i) {
            std::this_thread::sleep_for(5ms);
        }
        EXPECT_EQ(agent.datagramsReceived(), before + c.retries + 1);
    }
}

TEST_F(SessionTest, AnswersFromAnotherPortOrAddressCarryThatPeer) {
    for (const UdpAddress from : {UdpAddress({127, 0, 0, 1}, 0), UdpAddress({127, 0, 0, 7}, 0)}) {
        const UdpAddress actual = agent.answerFrom(from);
        const ResponseEvent event =
            engine.snmp.send(getPdu({"1.3.6.1.2.1.1.5.0"}), communityTarget(agent.address()));
        ASSERT_TRUE(event.getResponse());
        EXPECT_EQ(event.getPeerAddress(), actual);
        EXPECT_NE(event.getPeerAddress(), agent.address());
    }
}

TEST_F(SessionTest, V1NoSuchNameAndV2ExceptionValuesArriveAsAnswered) {
    const ResponseEvent v1 = engine.snmp.send(getPdu({"1.3.6.1.2.1.1.5.0", "1.3.6.1.9"}),
                                              communityTarget(agent.address(), 0));
    ASSERT_TRUE(v1.getResponse());
    EXPECT_EQ(v1.getResponse()->getErrorStatus(), PDU::NO_SUCH_NAME);
    EXPECT_EQ(v1.getResponse()->getErrorIndex(), 2);
    EXPECT_TRUE(v1.getResponse()->get(1).variable()->equals(*smi::Null::instance()));

    const ResponseEvent v2 = engine.snmp.send(getPdu({"1.3.6.1.2.1.1.5.0", "1.3.6.1.9"}),
                                              communityTarget(agent.address(), 1));
    ASSERT_TRUE(v2.getResponse());
    EXPECT_EQ(v2.getResponse()->getErrorStatus(), 0);
    EXPECT_TRUE(v2.getResponse()->get(1).variable()->equals(*smi::Null::noSuchObject()));
}

TEST_F(SessionTest, AReportEndsTheRequestAndIsItsAnswer) {
    agent.setHandler([](const TestAgent::Request& request, const TestAgent&) {
        PDU report(PDU::REPORT);
        report.setRequestID(request.pdu.getRequestID());
        report.add(
            smi::VariableBinding(smi::OID::parse("1.3.6.1.6.3.15.1.1.5.0"), smi::Counter32::of(3)));
        return std::optional<PDU>(report);
    });
    const ResponseEvent event = engine.snmp.send(getPdu({"1.3.6.1.2.1.1.5.0"}),
                                                 communityTarget(agent.address(), 1, 2000, 3));
    ASSERT_TRUE(event.getResponse());
    EXPECT_EQ(event.getResponse()->getType(), PDU::REPORT);
    EXPECT_EQ(valueOf(event), "3");
    EXPECT_EQ(agent.datagramsReceived(), 1);
}

TEST_F(SessionTest, AnswersWithAnotherRequestIdAreIgnored) {
    agent.setHandler([](const TestAgent::Request& request, const TestAgent& self) {
        PDU answer = self.answer(request);
        answer.setRequestID(request.pdu.getRequestID() + 1);
        return std::optional<PDU>(answer);
    });
    const ResponseEvent event =
        engine.snmp.send(getPdu({"1.3.6.1.2.1.1.5.0"}), communityTarget(agent.address(), 1, 60, 1));
    EXPECT_FALSE(event.getResponse());
    EXPECT_EQ(agent.datagramsReceived(), 2);
}

TEST_F(SessionTest, CancellationEndsTheWaitAtOnce) {
    agent.silenceAfter(0);
    std::stop_source stop;
    auto result = std::async(std::launch::async, [&] {
        lang::CancellationScope scope(stop.get_token());
        const auto start = Clock::now();
        ResponseEvent event = engine.snmp.send(getPdu({"1.3.6.1.2.1.1.5.0"}),
                                               communityTarget(agent.address(), 1, 30000, 5));
        return std::make_pair(event, Clock::now() - start);
    });
    std::this_thread::sleep_for(50ms);
    stop.request_stop();
    ASSERT_EQ(result.wait_for(5s), std::future_status::ready);
    const auto [event, elapsed] = result.get();
    EXPECT_LT(elapsed, 5s);
    EXPECT_FALSE(event.getResponse());
    ASSERT_TRUE(event.getError());
    EXPECT_THROW(std::rethrow_exception(event.getError()), lang::InterruptedException);

    // An already cancelled task sends nothing. The first request's datagram may still be on
    // its way to the agent: count from after it arrived.
    for (int i = 0; i < 5000 && agent.datagramsReceived() == 0; ++i)
        std::this_thread::sleep_for(1ms);
    const int before = agent.datagramsReceived();
    ASSERT_EQ(before, 1);
    lang::CancellationScope scope(stop.get_token());
    const ResponseEvent again =
        engine.snmp.send(getPdu({"1.3.6.1.2.1.1.5.0"}), communityTarget(agent.address()));
    EXPECT_TRUE(again.getError());
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(agent.datagramsReceived(), before);
}

TEST_F(SessionTest, ShutdownFailsWaitingAndLaterRequests) {
    agent.silenceAfter(0);
    auto waiting = std::async(std::launch::async, [&] {
        return engine.snmp.send(getPdu({"1.3.6.1.2.1.1.5.0"}),
                                communityTarget(agent.address(), 1, 30000, 0));
    });
    while (agent.datagramsReceived() == 0) std::this_thread::sleep_for(1ms);
    engine.transport->close();
    ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
    EXPECT_THROW(waiting.get(), lang::IOException);
    EXPECT_THROW(engine.snmp.send(getPdu({"1.3.6.1.2.1.1.5.0"}), communityTarget(agent.address())),
                 lang::IOException);
    EXPECT_FALSE(engine.transport->isListening());
    engine.transport->close();  // closing again changes nothing
}

// Records every PDU it sees, and whether the request was still waiting at that moment.
class LookingResponder : public CommandResponder {
  public:
    explicit LookingResponder(bool consume) : consume_(consume) {}
    void processPdu(CommandResponderEvent& event) override {
        std::lock_guard lock(mutex_);
        seen_.push_back({event.getPDU()->getType(), event.getPeerAddress()});
        if (consume_) event.setProcessed(true);
    }
    std::vector<std::pair<int, UdpAddress>> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }

  private:
    bool consume_;
    mutable std::mutex mutex_;
    std::vector<std::pair<int, UdpAddress>> seen_;
};

TEST_F(SessionTest, ResponderChainSeesEveryPduBeforeTheRequestCompletes) {
    agent.setHandler([](const TestAgent::Request& request, const TestAgent&) {
        PDU report(PDU::REPORT);
        report.setRequestID(request.pdu.getRequestID());
        return std::optional<PDU>(report);
    });
    auto looker = std::make_shared<LookingResponder>(false);
    auto& dispatcher = engine.snmp.getMessageDispatcher();
    dispatcher.removeCommandResponder(engine.snmp.getCommandResponder());
    dispatcher.addCommandResponder(looker);
    dispatcher.addCommandResponder(engine.snmp.getCommandResponder());
    ASSERT_EQ(dispatcher.getCommandResponders().size(), 2u);
    EXPECT_EQ(dispatcher.getCommandResponders()[0], looker);

    const ResponseEvent event =
        engine.snmp.send(getPdu({"1.3.6.1.2.1.1.5.0"}), communityTarget(agent.address()));
    ASSERT_TRUE(event.getResponse());
    // The request returned only after the looker had seen its REPORT.
    const auto seen = looker->seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, PDU::REPORT);
    EXPECT_EQ(seen[0].second, agent.address());

    // A responder that consumes the event keeps it from the session.
    auto consumer = std::make_shared<LookingResponder>(true);
    dispatcher.removeCommandResponder(engine.snmp.getCommandResponder());
    dispatcher.addCommandResponder(consumer);
    dispatcher.addCommandResponder(engine.snmp.getCommandResponder());
    const ResponseEvent lost = engine.snmp.send(getPdu({"1.3.6.1.2.1.1.5.0"}),
                                                communityTarget(agent.address(), 1, 100, 0));
    EXPECT_FALSE(lost.getResponse());
    EXPECT_EQ(consumer->seen().size(), 1u);
    EXPECT_EQ(looker->seen().size(), 2u);
}

// Sends datagrams to the engine's own port from a plain socket and returns what came back.
int answersTo(const UdpAddress& engine, const std::vector<std::vector<std::uint8_t>>& datagrams) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local = UdpAddress({127, 0, 0, 1}, 0).toSockaddr();
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    const sockaddr_in to = engine.toSockaddr();
    for (const auto& d : datagrams) {
        ::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    int answers = 0;
    pollfd p{fd, POLLIN, 0};
    std::uint8_t buf[2048];
    while (::poll(&p, 1, 200) > 0) {
        if (::recv(fd, buf, sizeof buf, 0) >= 0) ++answers;
    }
    ::close(fd);
    return answers;
}

TEST_F(SessionTest, NeverAnswersWhatIsSentToItsPortAndSurvivesGarbage) {
    MPv2c v2c;
    std::vector<std::vector<std::uint8_t>> datagrams;
    for (int type : {PDU::GET, PDU::GETNEXT, PDU::GETBULK, PDU::SET, PDU::INFORM, PDU::TRAP,
                     PDU::REPORT, PDU::RESPONSE}) {
        PDU pdu = getPdu({"1.3.6.1.2.1.1.5.0"}, type);
        pdu.setRequestID(42);
        datagrams.push_back(v2c.prepareOutgoingMessage(communityTarget({}), pdu).bytes);
    }
    datagrams.push_back({0x30, 0x84, 0x7f, 0xff, 0xff, 0xff, 0x02});  // huge length
    datagrams.push_back({0x30, 0x03, 0x02, 0x01, 0x05});              // unknown version
    datagrams.push_back(std::vector<std::uint8_t>(60000, 0x30));      // nested garbage
    datagrams.push_back({});
    UdpAddress port = engine.transport->getListenAddress();
    port = UdpAddress({127, 0, 0, 1}, port.getPort());
    EXPECT_EQ(answersTo(port, datagrams), 0);

    const ResponseEvent event =
        engine.snmp.send(getPdu({"1.3.6.1.2.1.1.5.0"}), communityTarget(agent.address()));
    ASSERT_TRUE(event.getResponse());
    EXPECT_EQ(valueOf(event), "printer");
}

TEST(SessionConcurrency, ManyThreadsShareOneSocketAndEveryAnswerMatchesItsRequest) {
    TestAgent agent;
    agent.recordRequests(false);
    constexpr int THREADS = 32;
    constexpr int REQUESTS = 150;
    for (int t = 0; t < THREADS; ++t) {
        for (int i = 0; i < REQUESTS; ++i) {
            agent.set(smi::OID({1, 3, 6, 1, 4, 1, 99, static_cast<std::uint32_t>(t),
                                static_cast<std::uint32_t>(i)}),
                      smi::Integer32::of(t * 1000 + i));
        }
    }
    Engine engine;
    std::atomic<int> mismatched{0};
    std::atomic<int> unanswered{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            const CommunityTarget target = communityTarget(agent.address(), 1, 2000, 2);
            for (int i = 0; i < REQUESTS; ++i) {
                PDU pdu(PDU::GET);
                pdu.addOID(smi::OID({1, 3, 6, 1, 4, 1, 99, static_cast<std::uint32_t>(t),
                                     static_cast<std::uint32_t>(i)}));
                const ResponseEvent event = engine.snmp.send(pdu, target);
                if (!event.getResponse()) {
                    ++unanswered;
                } else if (event.getResponse()->get(0).variable()->toString() !=
                           std::to_string(t * 1000 + i)) {
                    ++mismatched;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatched.load(), 0);
    EXPECT_EQ(unanswered.load(), 0);
}

TEST(SessionConcurrency, ShutdownWhileManyThreadsWaitEndsThemAll) {
    TestAgent agent;
    agent.silenceAfter(0);
    Engine engine;
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 16; ++t) {
        threads.emplace_back([&] {
            try {
                while (true) {
                    engine.snmp.send(getPdu({"1.3.6.1"}),
                                     communityTarget(agent.address(), 1, 5, 0));
                }
            } catch (const lang::IOException&) {
                ++failed;
            }
        });
    }
    std::this_thread::sleep_for(50ms);
    engine.snmp.close();
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failed.load(), 16);
}

TEST(SessionLifecycle, ProcessExitWithTheEngineRunningIsClean) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static Engine* leaked = new Engine;  // as a process-wide session lives
            static Engine destroyed;             // and as a plain static would
            (void)leaked;
            (void)destroyed;
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "");
}

TEST(SessionDefaults, PinnedDefaults) {
    EXPECT_EQ(UdpTransportMappingImpl::DEFAULT_RECEIVE_BUFFER_BYTES, 4 * 1024 * 1024);
    EXPECT_EQ(TreeUtils::DEFAULT_MAX_REPETITIONS, 10);
    EXPECT_EQ(TreeUtils::DEFAULT_MAX_NON_ADVANCING, 10);
    CommunityTarget target;
    EXPECT_EQ(target.getCommunity().asChars(), "public");
    EXPECT_EQ(target.getSecurityModel(), SecurityModel::SECURITY_MODEL_SNMPv1);
    EXPECT_EQ(target.getSecurityLevel(), SecurityLevel::NOAUTH_NOPRIV);
    Engine engine;
    const UdpAddress bound = engine.transport->getListenAddress();
    EXPECT_EQ(bound.getInetAddress(), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_NE(bound.getPort(), 0);
}

}  // namespace
}  // namespace platform::snmp
