// Many threads through the one session at once: connectors reading from two devices while
// listeners of the same devices come and go, and the session made by racing first callers.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/lang/Boxed.h"
#include "platform/snmp/SnmpSettings.h"
#include "platform/snmp/smi/Counter32.h"
#include "platform/snmp/smi/Integer32.h"
#include "platform/snmp/smi/OctetString.h"
#include "support/snmp/TestAgent.h"
#include "tavrel/api/common/snmp/SnmpGetParam.h"
#include "tavrel/api/common/snmp/SnmpWalkParam.h"
#include "tavrel/snmp/SnmpTestSupport.h"
#include "tavrel/snmp/connector/SnmpGetConnector.h"
#include "tavrel/snmp/connector/SnmpWalkConnector.h"
#include "tavrel/snmp/provider/SnmpProviderImpl.h"

namespace tavrel::snmp::connector {
namespace {

namespace lang = platform::lang;
namespace engine = platform::snmp;
namespace smi = platform::snmp::smi;
using api::common::ConfigParam;
using api::common::Param;
using api::common::SnmpVersion;
using api::common::snmp::SnmpGetParam;
using api::common::snmp::SnmpWalkParam;
using provider::SnmpProviderImpl;
using test::config;

TEST(SnmpSessionRaceTest, RacingFirstCallersGetOneSession) {
    SnmpProviderImpl provider;
    std::vector<engine::Snmp*> seen(16);
    {
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < seen.size(); ++i)
            threads.emplace_back([&, i] { seen[i] = &provider.getSnmp(); });
    }
    for (engine::Snmp* snmp : seen) EXPECT_EQ(snmp, seen[0]);
    EXPECT_EQ(seen[0]->getMessageDispatcher().getCommandResponders().size(), 2u);
}

class ListenerCounter final : public listener::ReportListener {
  public:
    void onReportPDU(const engine::UdpAddress&, const engine::PDU&) override { ++count; }
    std::atomic<int> count{0};
};

class SnmpConcurrencyTest : public test::PeerTest {};

TEST_F(SnmpConcurrencyTest, ConnectorsServeManyThreadsWhileListenersComeAndGo) {
    const std::string full = *test::peer("SNMP_PEER_FULL");
    // A scripted device whose every sixth request is answered by a REPORT.
    support::snmp::TestAgent agent(test::device(40));
    for (std::uint32_t i = 1; i <= 25; ++i)
        agent.set(smi::OID{1, 3, 6, 1, 4, 1, 9999, 1, i}, smi::Integer32::of(static_cast<int>(i)));
    std::atomic<int> requests{0};
    agent.setHandler([&](const support::snmp::TestAgent::Request& request,
                         const support::snmp::TestAgent& self) {
        if (request.pdu.getType() == engine::PDU::GET && ++requests % 6 == 0) {
            engine::PDU report(engine::PDU::REPORT);
            report.setRequestID(request.pdu.getRequestID());
            report.add(
                smi::VariableBinding(smi::OID{1, 3, 6, 1, 6, 3, 15, 1, 1, 2, 0},
                                     smi::Counter32::of(static_cast<std::uint32_t>(requests))));
            return std::optional<engine::PDU>(report);
        }
        return std::optional<engine::PDU>(self.answer(request));
    });

    SnmpProviderImpl provider;
    SnmpGetConnector get(provider);
    SnmpWalkConnector walk(provider);
    const auto snmpd = config({{ConfigParam::IP_ADDRESS(), test::text(full)},
                               {ConfigParam::SNMP_VERSION(), SnmpVersion::SNMP_V2C()},
                               {ConfigParam::SNMP_TIMEOUT(), test::millis(2000)}});
    const auto scripted = config({{ConfigParam::IP_ADDRESS(), test::text("127.0.0.40")},
                                  {ConfigParam::SNMP_VERSION(), SnmpVersion::SNMP_V2C()},
                                  {ConfigParam::SNMP_TIMEOUT(), test::millis(2000)}});
    const std::vector<Param::Ptr> names{std::make_shared<const SnmpGetParam>("1.3.6.1.2.1.1.5.0")};
    const std::vector<Param::Ptr> subtree{
        std::make_shared<const SnmpWalkParam>("1.3.6.1.4.1.9999.1")};
    const std::vector<Param::Ptr> single{
        std::make_shared<const SnmpGetParam>("1.3.6.1.4.1.9999.1.7")};
    // SNMPv3 users added and localized from many threads, and wrong digests dropping the
    // localized users meanwhile.
    platform::snmp::SnmpSettings::setReportSecurityLevelStrategy(
        platform::snmp::ReportSecurityLevelStrategy::NO_AUTH_NO_PRIV_IF_NEEDED);
    const auto v3 = [&](const char* passphrase) {
        return config({{ConfigParam::IP_ADDRESS(), test::text(full)},
                       {ConfigParam::SNMP_VERSION(), SnmpVersion::SNMP_V3()},
                       {ConfigParam::SNMP_TIMEOUT(), test::millis(2000)},
                       {ConfigParam::SNMP_SECURITY_NAME(), test::text("shaaesUser")},
                       {ConfigParam::SNMP_SECURITY_LEVEL(), test::integer(3)},
                       {ConfigParam::SNMP_AUTH_ALGORITHM(),
                        std::make_shared<const smi::OID>(smi::OID{1, 3, 6, 1, 6, 3, 10, 1, 1, 3})},
                       {ConfigParam::SNMP_AUTH_PASSWORD(), test::text(passphrase)},
                       {ConfigParam::SNMP_PRIV_ALGORITHM(),
                        std::make_shared<const smi::OID>(smi::OID{1, 3, 6, 1, 6, 3, 10, 1, 2, 4})},
                       {ConfigParam::SNMP_PRIV_PASSWORD(), test::text("aesprivpass")}});
    };
    const auto secure = v3("shaauthpass");
    const auto refused = v3("wrongauthpass");

    std::atomic<bool> done{false};
    std::atomic<int> failures{0};
    auto counter = std::make_shared<ListenerCounter>();
    {
        std::vector<std::jthread> threads;
        // Listeners of the scripted device registered and cancelled all the while.
        for (int t = 0; t < 2; ++t) {
            threads.emplace_back([&] {
                while (!done) {
                    auto registration = provider.registerListener({127, 0, 0, 40}, counter);
                    std::this_thread::yield();
                    registration->cancel();
                }
            });
        }
        std::vector<std::jthread> readers;
        for (int t = 0; t < 8; ++t) {
            readers.emplace_back([&, t] {
                for (int i = 0; i < 15; ++i) {
                    switch ((t + i) % 5) {
                        case 3: {
                            const auto result = get.retrieveParameters(names, secure);
                            const auto value = result->getValue()->get(*names[0]);
                            if (!value ||
                                lang::toString(lang::cast<SnmpGetParam::SnmpGetParamValue>(value)
                                                   ->getVariable()) != "loopback-agent")
                                ++failures;
                            break;
                        }
                        case 4: {
                            const auto result = get.retrieveParameters(names, refused);
                            if (result->getValue()->get(*names[0])) ++failures;
                            break;
                        }
                        case 0: {
                            const auto result = get.retrieveParameters(names, snmpd);
                            const auto value = result->getValue()->get(*names[0]);
                            if (!value ||
                                lang::toString(lang::cast<SnmpGetParam::SnmpGetParamValue>(value)
                                                   ->getVariable()) != "loopback-agent")
                                ++failures;
                            break;
                        }
                        case 1: {
                            const auto result = walk.retrieveParameters(subtree, scripted);
                            const auto value = result->getValue()->get(*subtree[0]);
                            // A walk that met a REPORT has no value; a good one holds all 25.
                            if (value && lang::cast<SnmpWalkParam::SnmpWalkParamValue>(value)
                                                 ->getMap()
                                                 ->size() != 25)
                                ++failures;
                            break;
                        }
                        default: {
                            const auto result = get.retrieveParameters(single, scripted);
                            if (result->getValue()->size() != 1) ++failures;
                            break;
                        }
                    }
                }
            });
        }
        readers.clear();
        done = true;
    }
    EXPECT_EQ(failures, 0);
    EXPECT_GT(requests, 0);
    EXPECT_EQ(provider.getListenerCount({127, 0, 0, 40}), 0u);
    EXPECT_EQ(provider.getListenerCount({127, 0, 0, 2}), 0u);
}

}  // namespace
}  // namespace tavrel::snmp::connector
