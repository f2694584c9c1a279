// Subtree walks against the scripted agent: GETBULK and GETNEXT, the ends of a walk, and the
// faults that must end it with a failure status instead of looping.
#include <gtest/gtest.h>

#include <future>

#include "platform/lang/Cancellation.h"
#include "platform/snmp/DefaultPDUFactory.h"
#include "platform/snmp/EngineFixture.h"
#include "platform/snmp/TreeUtils.h"
#include "platform/snmp/smi/Counter32.h"
#include "platform/snmp/smi/Integer32.h"
#include "platform/snmp/smi/OctetString.h"
#include "support/snmp/TestAgent.h"

namespace platform::snmp {
namespace {

using support::snmp::TestAgent;
using namespace std::chrono_literals;

const smi::OID ROOT = smi::OID::parse("1.3.6.1.2.1.2.2.1.2");

class WalkTest : public ::testing::Test {
  protected:
    WalkTest() {
        agent.set(smi::OID::parse("1.3.6.1.2.1.1.5.0"), smi::OctetString::fromString("name"));
        for (std::uint32_t i = 1; i <= 25; ++i) {
            agent.set(ROOT.append(i), smi::OctetString::fromString("if" + std::to_string(i)));
        }
        agent.set(smi::OID::parse("1.3.6.1.2.1.2.2.1.3.1"), smi::Integer32::of(6));
    }

    std::vector<TreeEvent> walk(int version, const smi::OID& root = ROOT,
                                std::int64_t timeout = 1000, bool ignoreOrder = false) {
        TreeUtils walker(engine.snmp, std::make_shared<DefaultPDUFactory>());
        walker.setIgnoreLexicographicOrder(ignoreOrder);
        return walker.getSubtree(communityTarget(agent.address(), version, timeout, 0), root);
    }

    static std::vector<std::string> oids(const std::vector<TreeEvent>& events) {
        std::vector<std::string> out;
        for (const auto& e : events) {
            for (const auto& vb : e.getVariableBindings()) out.push_back(vb.oid().toString());
        }
        return out;
    }

    Engine engine;
    TestAgent agent;
};

TEST_F(WalkTest, BulkWalkReadsTheSubtreeTenAtATime) {
    const auto events = walk(SnmpConstants::VERSION_2C);
    ASSERT_EQ(events.size(), 3u);
    for (const auto& e : events) {
        EXPECT_EQ(e.getStatus(), TreeEvent::STATUS_OK);
        EXPECT_EQ(e.getPeerAddress(), agent.address());
    }
    EXPECT_EQ(events[0].getVariableBindings().size(), 10u);
    EXPECT_EQ(events[2].getVariableBindings().size(), 5u);
    const auto got = oids(events);
    ASSERT_EQ(got.size(), 25u);
    EXPECT_EQ(got.front(), "1.3.6.1.2.1.2.2.1.2.1");
    EXPECT_EQ(got.back(), "1.3.6.1.2.1.2.2.1.2.25");
    const auto requests = agent.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].pdu.getType(), PDU::GETBULK);
    EXPECT_EQ(requests[0].pdu.getNonRepeaters(), 0);
    EXPECT_EQ(requests[0].pdu.getMaxRepetitions(), 10);
    EXPECT_EQ(requests[1].pdu.get(0).oid().toString(), "1.3.6.1.2.1.2.2.1.2.10");
}

TEST_F(WalkTest, V1WalkUsesGetNextAndEndsWithNoSuchNameAtTheEndOfTheView) {
    const auto events = walk(SnmpConstants::VERSION_1, smi::OID::parse("1.3.6.1.2.1.2.2.1.3"));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].getStatus(), 0);
    EXPECT_EQ(oids(events), std::vector<std::string>{"1.3.6.1.2.1.2.2.1.3.1"});
    EXPECT_EQ(events[1].getStatus(), PDU::NO_SUCH_NAME);
    EXPECT_TRUE(events[1].getVariableBindings().empty());
    EXPECT_EQ(agent.requests()[0].pdu.getType(), PDU::GETNEXT);
}

TEST_F(WalkTest, EmptySubtreeAndEndOfMibView) {
    const auto empty = walk(SnmpConstants::VERSION_2C, smi::OID::parse("1.3.6.1.2.1.1.9"));
    ASSERT_EQ(empty.size(), 1u);
    EXPECT_EQ(empty[0].getStatus(), 0);
    EXPECT_TRUE(empty[0].getVariableBindings().empty());

    const auto end = walk(SnmpConstants::VERSION_2C, smi::OID::parse("1.3.6.1.2.1.2.2.1.3"));
    ASSERT_EQ(end.size(), 1u);
    EXPECT_EQ(oids(end), std::vector<std::string>{"1.3.6.1.2.1.2.2.1.3.1"});
}

TEST_F(WalkTest, TimeoutAndReportEndTheWalkWithAFailureStatus) {
    agent.silenceAfter(1);
    const auto timedOut = walk(SnmpConstants::VERSION_2C, ROOT, 50);
    ASSERT_EQ(timedOut.size(), 2u);
    EXPECT_EQ(timedOut[0].getStatus(), 0);
    EXPECT_EQ(timedOut[1].getStatus(), TreeEvent::STATUS_TIMEOUT);
    EXPECT_FALSE(timedOut[1].getPeerAddress());

    agent.silenceAfter(-1);
    agent.setHandler([](const TestAgent::Request& request, const TestAgent&) {
        PDU report(PDU::REPORT);
        report.setRequestID(request.pdu.getRequestID());
        report.add(
            smi::VariableBinding(smi::OID::parse("1.3.6.1.6.3.15.1.1.3.0"), smi::Counter32::of(1)));
        return std::optional<PDU>(report);
    });
    const auto reported = walk(SnmpConstants::VERSION_2C);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].getStatus(), TreeEvent::STATUS_REPORT);
    EXPECT_EQ(reported[0].getPeerAddress(), agent.address());
    ASSERT_TRUE(reported[0].getReportPDU());
}

// Answers every walk request with the same two bindings inside the subtree.
TestAgent::Handler stuck() {
    return [](const TestAgent::Request& request, const TestAgent&) {
        PDU answer(PDU::RESPONSE);
        answer.setRequestID(request.pdu.getRequestID());
        answer.add(smi::VariableBinding(ROOT.append(5), smi::Integer32::of(5)));
        answer.add(smi::VariableBinding(ROOT.append(3), smi::Integer32::of(3)));
        return std::optional<PDU>(answer);
    };
}

TEST_F(WalkTest, IdentifiersThatDoNotIncreaseEndTheWalk) {
    agent.setHandler(stuck());
    const auto checked = walk(SnmpConstants::VERSION_2C);
    ASSERT_EQ(checked.size(), 2u);
    EXPECT_EQ(oids(checked), std::vector<std::string>{ROOT.append(5).toString()});
    EXPECT_EQ(checked[1].getStatus(), TreeEvent::STATUS_WRONG_ORDER);

    // With the check off, the walk goes on but ends once it would ask from 3 again.
    const int before = agent.datagramsReceived();
    const auto unchecked = walk(SnmpConstants::VERSION_2C, ROOT, 1000, true);
    EXPECT_EQ(unchecked.back().getStatus(), TreeEvent::STATUS_WRONG_ORDER);
    EXPECT_EQ(agent.datagramsReceived() - before, 2);
}

TEST_F(WalkTest, AWalkThatNeverAdvancesEndsAfterABoundedNumberOfRequests) {
    // Every answer is a new identifier inside the subtree, but always below the one asked from.
    agent.setHandler([](const TestAgent::Request& request, const TestAgent&) {
        PDU answer(PDU::RESPONSE);
        answer.setRequestID(request.pdu.getRequestID());
        const smi::OID& from = request.pdu.get(0).oid();
        const smi::OID next =
            from == ROOT ? ROOT.append(1000u) : ROOT.append(from[from.size() - 1] - 1);
        answer.add(smi::VariableBinding(next, smi::Integer32::of(0)));
        return std::optional<PDU>(answer);
    });
    const auto events = walk(SnmpConstants::VERSION_2C, ROOT, 1000, true);
    EXPECT_EQ(events.back().getStatus(), TreeEvent::STATUS_WRONG_ORDER);
    EXPECT_LE(agent.datagramsReceived(), TreeUtils::DEFAULT_MAX_NON_ADVANCING + 2);
}

TEST_F(WalkTest, ACancelledWalkEndsWithTheEventsSoFar) {
    agent.silenceAfter(1);
    std::stop_source stop;
    auto result = std::async(std::launch::async, [&] {
        lang::CancellationScope scope(stop.get_token());
        return walk(SnmpConstants::VERSION_2C, ROOT, 30000);
    });
    while (agent.datagramsReceived() < 2) std::this_thread::sleep_for(1ms);
    stop.request_stop();
    ASSERT_EQ(result.wait_for(5s), std::future_status::ready);
    const auto events = result.get();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].getStatus(), 0);
}

}  // namespace
}  // namespace platform::snmp
