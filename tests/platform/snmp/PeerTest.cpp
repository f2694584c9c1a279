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

using Bindings = std::vector<std::pair<std::string, std::string>>;

const char* peer(const char* name) {
    if (std::getenv("SNMP_PEERS_UNAVAILABLE")) return nullptr;
    return std::getenv(name);
}

// The text Net-SNMP prints with -On -Ox for a value.
std::string netSnmpText(const smi::Variable& v) {
    char buf[64];
    switch (v.syntax()) {
        case 0x02:
            return "INTEGER: " + v.toString();
        case 0x04: {
            const auto& bytes = static_cast<const smi::OctetString&>(v).value();
            if (bytes.empty()) return "\"\"";
            std::string out = "Hex-STRING: ";
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                std::snprintf(buf, sizeof buf, "%02X ", bytes[i]);
                out += buf;
                if (i % 16 == 15 && i + 1 < bytes.size()) out += "\n";
            }
            return out;
        }
        case 0x05:
            return "NULL";
        case 0x06:
            return "OID: ." + v.toString();
        case 0x40:
            return "IpAddress: " + v.toString();
        case 0x41:
            return "Counter32: " + v.toString();
        case 0x42:
            return "Gauge32: " + v.toString();
        case 0x43: {
            const auto ticks = static_cast<const smi::UnsignedInteger32&>(v).value();
            return "Timeticks: (" + std::to_string(ticks) + ") " + v.toString();
        }
        case 0x44: {
            // Net-SNMP unwraps the opaque float of the UCD MIB (RFC draft: 9f 78 04 ...).
            const auto& b = static_cast<const smi::Opaque&>(v).value();
            if (b.size() == 7 && b[0] == 0x9f && b[1] == 0x78 && b[2] == 0x04) {
                std::uint32_t bits = std::uint32_t{b[3]} << 24 | std::uint32_t{b[4]} << 16 |
                                     std::uint32_t{b[5]} << 8 | b[6];
                float f;
                std::memcpy(&f, &bits, sizeof f);
                std::snprintf(buf, sizeof buf, "Opaque: Float: %f", static_cast<double>(f));
                return buf;
            }
            return "OPAQUE: " + v.toString();
        }
        case 0x46:
            return "Counter64: " + v.toString();
        case 0x80:
            return "No Such Object available on this agent at this OID";
        case 0x81:
            return "No Such Instance currently exists at this OID";
        case 0x82:
            return "No more variables left in this MIB View (It is past the end of the MIB tree)";
        default:
            return "?";
    }
}

// Runs a Net-SNMP tool and splits its output into OID and value text.
Bindings netSnmp(const std::string& command) {
    Bindings out;
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return out;
    std::string text;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, pipe)) text += buf;
    ::pclose(pipe);
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        const std::size_t eq = line.find(" = ");
        if (!line.empty() && line[0] == '.' && eq != std::string::npos) {
            out.emplace_back(line.substr(1, eq - 1), line.substr(eq + 3));
        } else if (!out.empty()) {
            out.back().second += "\n" + line;  // hex strings continue on further lines
        }
    }
    for (auto& [oid, value] : out) {
        while (!value.empty() && value.back() == '\n') value.pop_back();
    }
    return out;
}

// Values that change between two reads are compared by type only.
std::string stable(const std::string& text) {
    for (const char* volatileType : {"Counter32: ", "Counter64: ", "Timeticks: ", "Opaque: "}) {
        if (text.rfind(volatileType, 0) == 0) return volatileType;
    }
    return text;
}

Bindings stable(Bindings bindings) {
    for (auto& [oid, value] : bindings) value = stable(value);
    return bindings;
}

// The first difference, for a readable failure.
std::string firstDifference(const Bindings& a, const Bindings& b) {
    for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        const std::string x = i < a.size() ? a[i].first + " = " + a[i].second : "(none)";
        const std::string y = i < b.size() ? b[i].first + " = " + b[i].second : "(none)";
        if (x != y) return "at " + std::to_string(i) + ": ours " + x + " / Net-SNMP " + y;
    }
    return "";
}

Bindings ours(const std::vector<smi::VariableBinding>& vbs) {
    Bindings out;
    for (const auto& vb : vbs) out.emplace_back(vb.oid().toString(), netSnmpText(*vb.variable()));
    return out;
}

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
