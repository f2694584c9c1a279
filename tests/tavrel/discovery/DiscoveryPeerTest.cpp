// Address checkers and whole scans against real agents: snmpd on 127.0.0.2 (v1, v2c, v3) and
// 127.0.0.3 (v1 only, community v1comm) in the private network namespace of
// run-with-peers.sh, and scripted agents on port 161 of other loopback addresses there.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/concurrent/CachedThreadPool.h"
#include "platform/lang/Boxed.h"
#include "platform/lang/Exceptions.h"
#include "platform/logging/CaptureHandler.h"
#include "platform/snmp/smi/OctetString.h"
#include "support/snmp/TestAgent.h"
#include "tavrel/api/client/ClientRequest.h"
#include "tavrel/api/client/discovery/ClientDiscoveryRequest.h"
#include "tavrel/api/common/ConfigParam.h"
#include "tavrel/api/common/discovery/IpRangeImpl.h"
#include "tavrel/api/common/pjl/PjlParam.h"
#include "tavrel/api/common/snmp/SnmpGetParam.h"
#include "tavrel/api/common/snmp/SnmpWalkParam.h"
#include "tavrel/client/ClientFakes.h"
#include "tavrel/client/TavrelClientImpl.h"
#include "tavrel/discovery/DiscoveryExecutorImpl.h"
#include "tavrel/discovery/DiscoveryExecutorProvider.h"
#include "tavrel/discovery/DiscoveryFakes.h"
#include "tavrel/discovery/SnmpV1AddressChecker.h"
#include "tavrel/discovery/SnmpV3AddressChecker.h"
#include "tavrel/snmp/connector/SnmpConnectorProvider.h"
#include "tavrel/snmp/provider/SnmpProviderImpl.h"

namespace tavrel::discovery::test {
namespace {

namespace lang = platform::lang;
namespace smi = platform::snmp::smi;
using api::common::ConfigParam;
using api::common::Param;
using api::common::SnmpVersion;
using api::common::snmp::SnmpGetParam;
using platform::logging::Level;
using platform::logging::LogCapture;
using platform::selector::IpAddress;
using platform::snmp::UdpAddress;
using support::snmp::TestAgent;
using namespace std::chrono_literals;

constexpr const char* SYS_NAME = "1.3.6.1.2.1.1.5.0";
constexpr std::int64_t TIMEOUT = 300;

using Entry = std::pair<ConfigParam::Ptr, lang::Ref>;
std::shared_ptr<const lang::Map> config(std::initializer_list<Entry> entries) {
    lang::Map::Builder builder;
    for (const auto& [param, value] : entries) builder.put(param, param->getValidValue(value));
    return builder.build();
}
lang::Ref text(const char* value) {
    return lang::String::of(value);
}
IpAddress ip(const std::string& text) {
    return *IpAddress::parse(text);
}
Param::Ptr probe(const char* oid = SYS_NAME) {
    return std::make_shared<const SnmpGetParam>(oid);
}

class DiscoveryPeerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (std::getenv("SNMP_PEERS_UNAVAILABLE") || !std::getenv("SNMP_PEER_FULL"))
            GTEST_SKIP() << "no SNMP peers (needs unshare -rn and snmpd)";
    }

    snmp::provider::SnmpProviderImpl provider;
    SnmpV1AddressChecker v1{provider};
    SnmpV3AddressChecker v3{provider};
};

TEST_F(DiscoveryPeerTest, V1ProbeFindsAgentsThatAnswerItsCommunity) {
    struct Case {
        const char* address;
        std::shared_ptr<const lang::Map> config;
        const char* oid;
        bool found;
    };
    const std::vector<Case> cases{
        {"127.0.0.2", lang::Map::empty(), SYS_NAME, true},  // "public" without a community
        {"127.0.0.3", lang::Map::empty(), SYS_NAME, false},
        {"127.0.0.3", config({{ConfigParam::SNMP_COMMUNITY(), text("v1comm")}}), SYS_NAME, true},
        // The configured version does not matter: the v1-only agent still answers.
        {"127.0.0.3",
         config({{ConfigParam::SNMP_COMMUNITY(), text("v1comm")},
                 {ConfigParam::SNMP_VERSION(), SnmpVersion::SNMP_V2C()}}),
         SYS_NAME, true},
        // noSuchName from a v1 agent is an error status: not found.
        {"127.0.0.2", lang::Map::empty(), "1.3.6.1.2.1.1.99.0", false},
        {"127.0.0.9", lang::Map::empty(), SYS_NAME, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " " + c.config->toString() + " " + c.oid);
        EXPECT_EQ(v1.check(ip(c.address), TIMEOUT, probe(c.oid), *c.config), c.found);
    }
}

TEST_F(DiscoveryPeerTest, ProbeUsesTheRequestTimeoutAndNoRetry) {
    TestAgent silent(UdpAddress({127, 0, 0, 4}, 161));
    silent.setHandler([](const TestAgent::Request&, const TestAgent&) { return std::nullopt; });
    auto configured = config({{ConfigParam::SNMP_TIMEOUT(), lang::Long::of(60000)},
                              {ConfigParam::SNMP_RETRIES(), lang::Integer::of(5)}});
    EXPECT_FALSE(v1.check(ip("127.0.0.4"), TIMEOUT, probe(), *configured));
    std::this_thread::sleep_for(2 * std::chrono::milliseconds(TIMEOUT));
    ASSERT_EQ(silent.requests().size(), 1u);
    EXPECT_EQ(silent.requests()[0].version, 0);  // SNMPv1
    EXPECT_EQ(silent.requests()[0].community, "public");
}

TEST_F(DiscoveryPeerTest, AnswerMustComeFromTheProbedAddressOnAnyPort) {
    TestAgent otherPort(UdpAddress({127, 0, 0, 4}, 161));
    otherPort.set(smi::OID::parse(SYS_NAME), smi::OctetString::fromString("p"));
    otherPort.answerFrom(UdpAddress({127, 0, 0, 4}, 0));
    TestAgent relayed(UdpAddress({127, 0, 0, 5}, 161));
    relayed.set(smi::OID::parse(SYS_NAME), smi::OctetString::fromString("p"));
    relayed.answerFrom(UdpAddress({127, 0, 0, 6}, 0));
    EXPECT_TRUE(v1.check(ip("127.0.0.4"), TIMEOUT, probe(), *lang::Map::empty()));
    EXPECT_FALSE(v1.check(ip("127.0.0.5"), TIMEOUT, probe(), *lang::Map::empty()));
}

TEST_F(DiscoveryPeerTest, FailuresOfTheProbe) {
    LogCapture capture(SnmpV1AddressChecker::LOGGER_NAME);
    // A parameter without OID is no I/O failure: it reaches the engine, which logs it.
    EXPECT_THROW(v1.check(ip("127.0.0.2"), TIMEOUT, nullptr, *lang::Map::empty()),
                 lang::NullPointerException);
    EXPECT_THROW(
        v1.check(ip("127.0.0.2"), TIMEOUT, std::make_shared<const api::common::pjl::PjlParam>("x"),
                 *lang::Map::empty()),
        lang::ClassCastException);
    EXPECT_TRUE(capture.lines().empty());
    // The transport speaks IPv4 only; a closed transport fails every request.
    EXPECT_FALSE(v1.check(ip("::1"), TIMEOUT, probe(), *lang::Map::empty()));
    provider.shutdown();
    EXPECT_FALSE(v1.check(ip("127.0.0.2"), TIMEOUT, probe(), *lang::Map::empty()));
    EXPECT_EQ(capture.lines(),
              (std::vector<std::string>{"WARNING: IOException during address check",
                                        "WARNING: IOException during address check"}));
}

TEST_F(DiscoveryPeerTest, V3ProbeBuildsItsScopedPduFromTheConfiguration) {
    platform::snmp::ScopedPDU plain = SnmpV3AddressChecker::initializePDU(*lang::Map::empty());
    EXPECT_EQ(plain.getType(), platform::snmp::PDU::GET);
    EXPECT_EQ(plain.getContextName().size(), 0u);
    EXPECT_EQ(plain.getContextEngineID().size(), 0u);
    platform::snmp::ScopedPDU scoped = SnmpV3AddressChecker::initializePDU(
        *config({{ConfigParam::SNMP_CONTEXT(), text("ctx")},
                 {ConfigParam::SNMP_CONTEXT_ENGINE_ID(), text("80001f88")}}));
    EXPECT_EQ(scoped.getContextName().toString(), "ctx");
    // Taken as characters, not decoded from hexadecimal.
    EXPECT_EQ(scoped.getContextEngineID().size(), 8u);
}

TEST_F(DiscoveryPeerTest, V3ProbeFindsAgentsAlsoWhenTheyRefuseTheUser) {
    struct Case {
        const char* address;
        std::shared_ptr<const lang::Map> config;
        bool found;
    };
    const std::vector<Case> cases{
        {"127.0.0.2", config({{ConfigParam::SNMP_SECURITY_NAME(), text("noAuthUser")}}), true},
        // An unknown user is refused with a REPORT from the probed address: found.
        {"127.0.0.2", config({{ConfigParam::SNMP_SECURITY_NAME(), text("nobody")}}), true},
        // Every SNMPv3 engine answers the discovery, also one configured for SNMPv1 only.
        {"127.0.0.3", config({{ConfigParam::SNMP_SECURITY_NAME(), text("noAuthUser")}}), true},
        // The scripted agent speaks only SNMPv1 and v2c.
        {"127.0.0.4", config({{ConfigParam::SNMP_SECURITY_NAME(), text("noAuthUser")}}), false},
        // An authenticated user with the right pass phrase, and with a wrong one.
        {"127.0.0.2",
         config({{ConfigParam::SNMP_SECURITY_NAME(), text("shaUser")},
                 {ConfigParam::SNMP_SECURITY_LEVEL(), lang::Integer::of(2)},
                 {ConfigParam::SNMP_AUTH_ALGORITHM(),
                  std::make_shared<const smi::OID>(smi::OID::parse("1.3.6.1.6.3.10.1.1.3"))},
                 {ConfigParam::SNMP_AUTH_PASSWORD(), text("shaauthpass")}}),
         true},
        {"127.0.0.2",
         config({{ConfigParam::SNMP_SECURITY_NAME(), text("shaUser")},
                 {ConfigParam::SNMP_SECURITY_LEVEL(), lang::Integer::of(2)},
                 {ConfigParam::SNMP_AUTH_ALGORITHM(),
                  std::make_shared<const smi::OID>(smi::OID::parse("1.3.6.1.6.3.10.1.1.3"))},
                 {ConfigParam::SNMP_AUTH_PASSWORD(), text("wrong-pass")}}),
         true},
        {"127.0.0.9", config({{ConfigParam::SNMP_SECURITY_NAME(), text("noAuthUser")}}), false},
    };
    TestAgent v2only(UdpAddress({127, 0, 0, 4}, 161));
    v2only.set(smi::OID::parse(SYS_NAME), smi::OctetString::fromString("p"));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " " + c.config->toString());
        EXPECT_EQ(v3.check(ip(c.address), TIMEOUT, probe(), *c.config), c.found);
    }
}

TEST_F(DiscoveryPeerTest, ScanProbesWithTheCheckerOfTheConfiguredVersion) {
    DiscoveryExecutorImpl engine(DiscoveryExecutorImpl::Checkers{
        {SnmpVersion::SNMP_V1(), std::make_shared<SnmpV1AddressChecker>(provider)},
        {SnmpVersion::SNMP_V3(), std::make_shared<SnmpV3AddressChecker>(provider)}});
    const std::vector<std::pair<SnmpVersion::Ptr, std::set<std::string>>> cases{
        // The v1-only agent wants community v1comm.
        {SnmpVersion::SNMP_V2C(), {"127.0.0.2"}},
        // Both snmpd engines answer SNMPv3 discovery.
        {SnmpVersion::SNMP_V3(), {"127.0.0.2", "127.0.0.3"}}};
    for (const auto& [version, expected] : cases) {
        SCOPED_TRACE(version->name());
        auto pool = std::make_shared<platform::concurrent::CachedThreadPool>(1000ms, "probe");
        auto listener = std::make_shared<RecordingInternalListener>();
        std::vector<lang::Ref> ranges{
            std::make_shared<const api::common::discovery::IpRangeImpl>("127.0.0.1", "127.0.0.5")};
        engine.perform(
            pool,
            std::make_shared<const InternalDiscoveryRequest>(
                listener, ranges, 5, TIMEOUT, 0, std::make_shared<const SnmpGetParam>(SYS_NAME),
                config({{ConfigParam::SNMP_VERSION(), version},
                        {ConfigParam::SNMP_SECURITY_NAME(), text("noAuthUser")}})));
        ASSERT_TRUE(listener->awaitFinish(10s));
        EXPECT_EQ(listener->foundSet(), expected);
        EXPECT_EQ(listener->finishes(), 1);
        pool->shutdown();
        ASSERT_TRUE(pool->awaitTermination(10s));
    }
}

// The facade against the real SNMP connectors and a fake one of another kind.
class PjlConnector final : public client::test::KindConnector<api::common::pjl::PjlParam> {};

TEST_F(DiscoveryPeerTest, FacadeQueryMergesSnmpAnswersWithOtherKinds) {
    auto pjl = std::make_shared<PjlConnector>();
    client::TavrelClientImpl facade(
        nullptr,
        {std::make_shared<snmp::connector::SnmpConnectorProvider>(),
         std::make_shared<client::test::FakeProvider>(
             std::vector<std::shared_ptr<api::client::Connector>>{pjl})},
        std::make_shared<client::test::FakeLookup>());
    auto system = std::make_shared<const api::common::snmp::SnmpWalkParam>("1.3.6.1.2.1.1");
    auto pjlParam = std::make_shared<const api::common::pjl::PjlParam>("INFO ID");
    auto response = facade.retrieveParams(api::client::ClientRequest(
        {probe(), system, pjlParam}, config({{ConfigParam::IP_ADDRESS(), text("127.0.0.2")}})));
    auto name = std::dynamic_pointer_cast<const SnmpGetParam::SnmpGetParamValue>(
        probe()->get(*response->getValue()));
    ASSERT_TRUE(name && name->getVariable());
    EXPECT_EQ(name->getVariable()->toString(), "loopback-agent");
    EXPECT_TRUE(response->getValue()->containsKey(*system));
    ASSERT_EQ(pjl->calls().size(), 1u);
    EXPECT_EQ(pjl->calls()[0].params.size(), 1u);
    // The SNMP connectors add the version they used; the resolution adds the host name.
    EXPECT_EQ(lang::toString(ConfigParam::SNMP_VERSION()->get(*response->getConfig())->getValue()),
              "SNMP_V2C");
    EXPECT_EQ(ConfigParam::HOSTNAME()->get(*response->getConfig())->getString(""), "127.0.0.2");
}

TEST_F(DiscoveryPeerTest, FacadeQueryOfASilentDeviceStopsAtTheFirstNoResponse) {
    auto pjl = std::make_shared<PjlConnector>();
    client::TavrelClientImpl facade(
        nullptr,
        {std::make_shared<snmp::connector::SnmpConnectorProvider>(),
         std::make_shared<client::test::FakeProvider>(
             std::vector<std::shared_ptr<api::client::Connector>>{pjl})},
        std::make_shared<client::test::FakeLookup>());
    LogCapture capture(client::TavrelClientImpl::LOGGER_NAME);
    auto response = facade.retrieveParams(api::client::ClientRequest(
        {probe(), std::make_shared<const api::common::pjl::PjlParam>("INFO ID")},
        config({{ConfigParam::IP_ADDRESS(), text("127.0.0.9")},
                {ConfigParam::SNMP_VERSION(), SnmpVersion::SNMP_V1()},
                {ConfigParam::SNMP_TIMEOUT(), lang::Long::of(TIMEOUT)},
                {ConfigParam::IGNORE_NONRESPONDING(), lang::Boolean::of(true)}})));
    EXPECT_TRUE(response->getValue()->isEmpty());
    EXPECT_TRUE(pjl->calls().empty());
    ASSERT_EQ(capture.entries().size(), 1u);
    EXPECT_EQ(capture.entries()[0].level, Level::INFO);
    EXPECT_EQ(capture.entries()[0].message, "No response from printer");
    EXPECT_EQ(capture.entries()[0].failure,
              "com.corvanta.tavrel.api.client.NoResponseException: No response from address: "
              "127.0.0.9/161");
}

// A whole discovery through the facade: the scan finds the agents that answer, each device
// found is read with the SNMP connectors, progress reaches 1.0 and the finish comes once.
TEST_F(DiscoveryPeerTest, FacadeScanFindsAndReadsTheAgents) {
    LogCapture engineLog(DiscoveryExecutorImpl::LOGGER_NAME);
    auto pool = std::make_shared<platform::concurrent::CachedThreadPool>(1000ms, "scan");
    auto lookup = std::make_shared<client::test::FakeLookup>();
    client::TavrelClientImpl facade(DiscoveryExecutorProvider::get(),
                                    {std::make_shared<snmp::connector::SnmpConnectorProvider>()},
                                    lookup);
    auto listener = std::make_shared<client::test::RecordingListener>();
    std::vector<lang::Ref> ranges{
        std::make_shared<const api::common::discovery::IpRangeImpl>("127.0.0.1", "127.0.0.8")};
    auto request = std::make_shared<const api::client::discovery::ClientDiscoveryRequest>(
        ranges, 8, TIMEOUT, 1, std::make_shared<const SnmpGetParam>(SYS_NAME),
        std::vector<Param::Ptr>{probe()},
        config({{ConfigParam::SNMP_VERSION(), SnmpVersion::SNMP_V2C()}}));
    facade.performDiscovery(pool, request, listener);
    ASSERT_TRUE(listener->awaitFinish(10s));
    pool->shutdown();
    ASSERT_TRUE(pool->awaitTermination(10s));

    ASSERT_EQ(listener->results().size(), 1u);
    const api::client::ClientResponse::Ptr found = listener->results()[0];
    auto value = std::dynamic_pointer_cast<const SnmpGetParam::SnmpGetParamValue>(
        probe()->get(*found->getValue()));
    ASSERT_TRUE(value);
    EXPECT_EQ(value->getVariable()->toString(), "loopback-agent");
    EXPECT_EQ(ConfigParam::IP_ADDRESS()->get(*found->getConfig())->getString(""), "127.0.0.2");
    EXPECT_EQ(ConfigParam::SNMP_TIMEOUT()->get(*found->getConfig())->getLong(0), TIMEOUT);
    const std::vector<double> progress = listener->progress();
    EXPECT_EQ(progress.size(), 8u);
    EXPECT_EQ(*std::max_element(progress.begin(), progress.end()), 1.0);
    EXPECT_EQ(listener->finishes(), 1);
    EXPECT_TRUE(engineLog.lines().empty());
}

}  // namespace
}  // namespace tavrel::discovery::test
