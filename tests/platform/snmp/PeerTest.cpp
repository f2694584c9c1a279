// GETs and walks against Debian's snmpd (started by run-with-peers.sh in a private network
// namespace) give exactly what Net-SNMP's snmpget and snmpwalk print for the same OIDs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/snmp/DefaultPDUFactory.h"
#include "platform/snmp/EngineFixture.h"
#include "platform/snmp/NetSnmpTools.h"
#include "platform/snmp/TreeUtils.h"
#include "platform/snmp/smi/Counter64.h"
#include "platform/snmp/smi/Integer32.h"
#include "platform/snmp/smi/IpAddress.h"
#include "platform/snmp/smi/Null.h"
#include "platform/snmp/smi/OctetString.h"
#include "platform/snmp/smi/Opaque.h"
#include "platform/snmp/smi/UnsignedInteger32.h"

namespace platform::snmp {
namespace {

using namespace test;

const std::vector<const char*> GET_OIDS = {
    "1.3.6.1.2.1.1.1.0",
    "1.3.6.1.2.1.1.2.0",
    "1.3.6.1.2.1.1.4.0",
    "1.3.6.1.2.1.1.5.0",
    "1.3.6.1.2.1.1.6.0",
    "1.3.6.1.2.1.1.7.0",
    "1.3.6.1.2.1.2.1.0",
    "1.3.6.1.2.1.2.2.1.2.1",
    "1.3.6.1.2.1.2.2.1.5.1",
    "1.3.6.1.2.1.2.2.1.6.1",
    "1.3.6.1.2.1.4.20.1.1.127.0.0.1",
    "1.3.6.1.2.1.1.9.0",
    "1.3.6.1.2.1.1.5.1",
    "1.3.6.1.2.1.1.3.0",
    "1.3.6.1.2.1.31.1.1.1.6.1",
};

TEST(NetSnmpPeers, GetGivesWhatSnmpgetPrints) {
    const char* full = peer("SNMP_PEER_FULL");
    if (!full) GTEST_SKIP() << "no SNMP peers (needs unshare -rn)";
    Engine engine;
    const CommunityTarget target = communityTarget(UdpAddress::parse(full), 1, 2000, 1);
    std::string command = std::string("snmpget -v2c -c public -On -Ox ") + full;
    std::vector<smi::VariableBinding> got;
    for (const char* oid : GET_OIDS) {
        command += std::string(" ") + oid;
        const ResponseEvent event = engine.snmp.send(getPdu({oid}), target);
        ASSERT_TRUE(event.getResponse()) << oid;
        EXPECT_EQ(event.getPeerAddress(), target.getAddress());
        got.push_back(event.getResponse()->get(0));
    }
    const Bindings expected = netSnmp(command);
    ASSERT_EQ(expected.size(), GET_OIDS.size());
    EXPECT_EQ(stable(ours(got)), stable(expected));

    // All OIDs in one PDU give the same.
    PDU all(PDU::GET);
    for (const char* oid : GET_OIDS) all.addOID(smi::OID::parse(oid));
    const ResponseEvent event = engine.snmp.send(all, target);
    ASSERT_TRUE(event.getResponse());
    EXPECT_EQ(stable(ours(event.getResponse()->getVariableBindings())), stable(expected));
}

TEST(NetSnmpPeers, V1GetOfAMissingOidIsNoSuchName) {
    const char* v1 = peer("SNMP_PEER_V1");
    if (!v1) GTEST_SKIP() << "no SNMP peers (needs unshare -rn)";
    Engine engine;
    const CommunityTarget target = communityTarget(UdpAddress::parse(v1), 0, 2000, 1, "v1comm");
    const ResponseEvent ok = engine.snmp.send(getPdu({"1.3.6.1.2.1.1.5.0"}), target);
    ASSERT_TRUE(ok.getResponse());
    EXPECT_EQ(ours(ok.getResponse()->getVariableBindings()),
              netSnmp(std::string("snmpget -v1 -c v1comm -On -Ox ") + v1 + " 1.3.6.1.2.1.1.5.0"));

    const ResponseEvent missing =
        engine.snmp.send(getPdu({"1.3.6.1.2.1.1.5.0", "1.3.6.1.2.1.1.9.0"}), target);
    ASSERT_TRUE(missing.getResponse());
    EXPECT_EQ(missing.getResponse()->getErrorStatus(), PDU::NO_SUCH_NAME);
    EXPECT_EQ(missing.getResponse()->getErrorIndex(), 2);

    // The v1-only agent does not answer SNMPv2c.
    const ResponseEvent v2 = engine.snmp.send(
        getPdu({"1.3.6.1.2.1.1.5.0"}), communityTarget(UdpAddress::parse(v1), 1, 100, 0, "v1comm"));
    EXPECT_FALSE(v2.getResponse());
}

struct WalkCase {
    const char* peerVariable;
    int version;
    const char* community;
    const char* root;
};

TEST(NetSnmpPeers, WalkGivesWhatSnmpwalkPrints) {
    if (!peer("SNMP_PEER_FULL")) GTEST_SKIP() << "no SNMP peers (needs unshare -rn)";
    const WalkCase cases[] = {
        {"SNMP_PEER_FULL", 1, "public", "1.3.6.1.2.1.1"},
        {"SNMP_PEER_FULL", 1, "public", "1.3.6.1.2.1.2"},
        {"SNMP_PEER_FULL", 1, "public", "1.3.6.1.2.1.4.20"},
        {"SNMP_PEER_FULL", 1, "public", "1.3.6.1.6.3.15"},
        {"SNMP_PEER_FULL", 1, "public", "1.3.6.1.6.3.16"},
        {"SNMP_PEER_FULL", 1, "public", "1.3.6.1.4.1.2021.10"},
        {"SNMP_PEER_FULL", 0, "public", "1.3.6.1.2.1.1"},
        {"SNMP_PEER_V1", 0, "v1comm", "1.3.6.1.2.1.2"},
        // The "private" community sees only the system subtree.
        {"SNMP_PEER_FULL", 1, "private", "1.3.6.1.2.1.1"},
    };
    Engine engine;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.root) + " v" + std::to_string(c.version) + " " + c.community);
        const char* address = peer(c.peerVariable);
        const CommunityTarget target =
            communityTarget(UdpAddress::parse(address), c.version, 2000, 1, c.community);
        TreeUtils walker(engine.snmp, std::make_shared<DefaultPDUFactory>());
        const auto events = walker.getSubtree(target, smi::OID::parse(c.root));
        std::vector<smi::VariableBinding> vbs;
        for (const auto& e : events) {
            EXPECT_TRUE(e.getStatus() == 0 || e.getStatus() == PDU::NO_SUCH_NAME) << e.getStatus();
            EXPECT_EQ(e.getPeerAddress(), target.getAddress());
            vbs.insert(vbs.end(), e.getVariableBindings().begin(), e.getVariableBindings().end());
        }
        Bindings expected = netSnmp(std::string("snmpwalk -v") + (c.version == 0 ? "1" : "2c") +
                                    " -c " + c.community + " -On -Ox " + address + " " + c.root);
        // snmpwalk prints the endOfMibView that ends a walk at the end of the agent's view, and
        // the GET of the root when the subtree is empty; a walk's result holds neither.
        if (!expected.empty() && expected.back().second.rfind("No more variables", 0) == 0) {
            expected.pop_back();
        }
        if (expected.size() == 1 && expected[0].first == c.root) expected.clear();
        EXPECT_EQ(firstDifference(stable(ours(vbs)), stable(expected)), "");
        EXPECT_GT(vbs.size(), 0u);
    }
}

}  // namespace
}  // namespace platform::snmp
