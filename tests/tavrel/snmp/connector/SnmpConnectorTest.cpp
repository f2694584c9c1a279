// The SNMP GET and WALK connectors against real agents in a private network namespace: Debian's
// snmpd (v1/v2c on 127.0.0.2, v1 only on 127.0.0.3) and scripted agents on port 161 of other
// loopback addresses for silence, REPORTs, answers from elsewhere and counting requests.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "platform/lang/Boxed.h"
#include "platform/lang/Cancellation.h"
#include "platform/lang/Exceptions.h"
#include "platform/logging/CaptureHandler.h"
#include "platform/selector/ChannelExceptions.h"
#include "platform/snmp/SnmpSettings.h"
#include "platform/snmp/smi/Counter32.h"
#include "platform/snmp/smi/Integer32.h"
#include "platform/snmp/smi/IpAddress.h"
#include "platform/snmp/smi/Null.h"
#include "platform/snmp/smi/OID.h"
#include "platform/snmp/smi/OctetString.h"
#include "support/snmp/TestAgent.h"
#include "tavrel/api/client/NoResponseException.h"
#include "tavrel/api/common/exception/SnmpException.h"
#include "tavrel/api/common/snmp/SnmpGetParam.h"
#include "tavrel/api/common/snmp/SnmpWalkParam.h"
#include "tavrel/snmp/SnmpTestSupport.h"
#include "tavrel/snmp/connector/SnmpConnectorProvider.h"
#include "tavrel/snmp/connector/SnmpGetConnector.h"
#include "tavrel/snmp/connector/SnmpWalkConnector.h"
#include "tavrel/snmp/provider/SnmpProviderImpl.h"

namespace tavrel::snmp::connector {
namespace {

namespace lang = platform::lang;
namespace engine = platform::snmp;
namespace smi = platform::snmp::smi;
using api::client::ConnectorResult;
using api::client::NoResponseException;
using api::common::ConfigParam;
using api::common::Param;
using api::common::ResponseStatus;
using api::common::SnmpVersion;
using api::common::exception::SnmpException;
using api::common::snmp::SnmpGetParam;
using api::common::snmp::SnmpWalkParam;
using provider::SnmpProviderImpl;
using support::snmp::TestAgent;
using test::boolean;
using test::config;
using test::integer;
using test::millis;
using test::text;

const char* const SYS_NAME = "1.3.6.1.2.1.1.5.0";
const char* const SYS_LOCATION = "1.3.6.1.2.1.1.6.0";
const char* const UNKNOWN = "1.3.6.1.2.1.1.99.0";
const smi::OID WRONG_DIGESTS{1, 3, 6, 1, 6, 3, 15, 1, 1, 5, 0};

std::vector<Param::Ptr> gets(std::initializer_list<const char*> oids) {
    std::vector<Param::Ptr> params;
    for (const char* oid : oids) params.push_back(std::make_shared<const SnmpGetParam>(oid));
    return params;
}

std::vector<Param::Ptr> walks(std::initializer_list<const char*> oids) {
    std::vector<Param::Ptr> params;
    for (const char* oid : oids) params.push_back(std::make_shared<const SnmpWalkParam>(oid));
    return params;
}

// The text of a GET value, "OK:" or "ERROR:" before it; nothing when the OID has no entry.
std::optional<std::string> getValue(const ConnectorResult& result, const char* oid) {
    const auto value = result.getValue()->get(SnmpGetParam(oid));
    if (!value) return std::nullopt;
    const auto get = lang::cast<SnmpGetParam::SnmpGetParamValue>(value);
    return get->getStatus()->name() + ":" + lang::toString(get->getVariable());
}

// A WALK value's map (OID to variable), or nullptr when the subtree has no entry.
std::shared_ptr<const lang::Map> walkValue(const ConnectorResult& result, const char* oid) {
    const auto value = result.getValue()->get(SnmpWalkParam(oid));
    if (!value) return nullptr;
    const auto walked = lang::cast<SnmpWalkParam::SnmpWalkParamValue>(value);
    EXPECT_EQ(walked->getStatus(), ResponseStatus::OK());
    return walked->getMap();
}

lang::Ref setting(const ConnectorResult& result, const ConfigParam::Ptr& param) {
    const auto value = result.getConfig()->get(param);
    return value ? lang::cast<api::common::ParamValue>(value)->getValue() : nullptr;
}

class SnmpConnectorTest : public test::PeerTest {
  protected:
    void SetUp() override {
        test::PeerTest::SetUp();
        if (IsSkipped()) return;
        full = *test::peer("SNMP_PEER_FULL");
        v1only = *test::peer("SNMP_PEER_V1");
    }

    ConnectorResult get(const std::vector<Param::Ptr>& params,
                        const std::shared_ptr<const lang::Map>& configuration) {
        auto result = getConnector.retrieveParameters(params, configuration);
        EXPECT_TRUE(result);
        return *result;
    }
    ConnectorResult walk(const std::vector<Param::Ptr>& params,
                         const std::shared_ptr<const lang::Map>& configuration) {
        auto result = walkConnector.retrieveParameters(params, configuration);
        EXPECT_TRUE(result);
        return *result;
    }
    std::size_t listeners(std::uint8_t host) {
        return provider.getListenerCount({127, 0, 0, host});
    }

    SnmpProviderImpl provider;
    SnmpGetConnector getConnector{provider};
    SnmpWalkConnector walkConnector{provider};
    std::string full;
    std::string v1only;
};

TEST_F(SnmpConnectorTest, GetOfKnownAndUnknownOidsOverV2c) {
    const auto request = config({{ConfigParam::IP_ADDRESS(), text(full)},
                                 {ConfigParam::SNMP_VERSION(), SnmpVersion::SNMP_V2C()},
                                 {ConfigParam::SNMP_TIMEOUT(), millis(1000)},
                                 {ConfigParam::SNMP_RETRIES(), integer(0)}});
    const ConnectorResult result = get(gets({SYS_NAME, SYS_LOCATION, UNKNOWN}), request);
    EXPECT_EQ(result.getValue()->size(), 2u);
    EXPECT_EQ(getValue(result, SYS_NAME), "OK:loopback-agent");
    EXPECT_EQ(getValue(result, SYS_LOCATION), "OK:test namespace");
    EXPECT_EQ(getValue(result, UNKNOWN), std::nullopt);  // noSuchObject gives no entry
    // The request's own configuration, unchanged, plus the version that answered.
    EXPECT_EQ(result.getConfig()->size(), request->size());
    for (const auto& [key, value] : *request)
        EXPECT_TRUE(lang::equals(result.getConfig()->get(key), value)) << key->toString();
    EXPECT_EQ(setting(result, ConfigParam::SNMP_VERSION()), SnmpVersion::SNMP_V2C());
    EXPECT_FALSE(result.getConfig()->get(ConfigParam::SNMP_ERROR()));
    EXPECT_EQ(listeners(2), 0u);
}

TEST_F(SnmpConnectorTest, GetOverV1KeepsTheNullOfANoSuchNameAnswer) {
    const ConnectorResult result = get(
        gets({SYS_NAME, UNKNOWN}), config({{ConfigParam::IP_ADDRESS(), text(v1only)},
                                           {ConfigParam::SNMP_VERSION(), SnmpVersion::SNMP_V1()},
                                           {ConfigParam::SNMP_COMMUNITY(), text("v1comm")},
                                           {ConfigParam::SNMP_TIMEOUT(), millis(1000)}}));
    EXPECT_EQ(getValue(result, SYS_NAME), "OK:v1-agent");
    EXPECT_EQ(getValue(result, UNKNOWN), "OK:Null");
    EXPECT_EQ(setting(result, ConfigParam::SNMP_VERSION()), SnmpVersion::SNMP_V1());
}

TEST_F(SnmpConnectorTest, WithoutAVersionAV1OnlyAgentIsReadInTheThirdAttempt) {
    for (bool ignore : {false, true}) {
        SCOPED_TRACE(ignore ? "IGNORE_NONRESPONDING" : "plain");
        const ConnectorResult result =
            get(gets({SYS_NAME}), config({{ConfigParam::IP_ADDRESS(), text(v1only)},
                                          {ConfigParam::SNMP_COMMUNITY(), text("v1comm")},
                                          {ConfigParam::SNMP_TIMEOUT(), millis(100)},
                                          {ConfigParam::SNMP_RETRIES(), integer(0)},
                                          {ConfigParam::IGNORE_NONRESPONDING(), boolean(ignore)}}));
        EXPECT_EQ(getValue(result, SYS_NAME), "OK:v1-agent");
        EXPECT_EQ(setting(result, ConfigParam::SNMP_VERSION()), SnmpVersion::SNMP_V1());
    }
    // The v2c attempt runs twice: SNMP_V2C and SNMP_V2C_SINGLE_PDU make the same target.
    TestAgent agent(test::device(20));
    agent.set(smi::OID::parse(SYS_NAME), smi::OctetString::fromString("counted"));
    agent.setV1Only(true);
    const ConnectorResult result =
        get(gets({SYS_NAME}), config({{ConfigParam::IP_ADDRESS(), text("127.0.0.20")},
                                      {ConfigParam::SNMP_TIMEOUT(), millis(50)},
                                      {ConfigParam::SNMP_RETRIES(), integer(0)}}));
    EXPECT_EQ(getValue(result, SYS_NAME), "OK:counted");
    EXPECT_EQ(agent.datagramsReceived(), 3);
    ASSERT_EQ(agent.requests().size(), 1u);
    EXPECT_EQ(agent.requests()[0].version, engine::SnmpConstants::VERSION_1);
    EXPECT_EQ(listeners(20), 0u);
}

TEST_F(SnmpConnectorTest, ASilentDevice) {
    // Nothing listens on 127.0.0.9.
    const auto silent = [](std::optional<bool> ignore, SnmpVersion::Ptr version) {
        return config({{ConfigParam::IP_ADDRESS(), text("127.0.0.9")},
                       {ConfigParam::SNMP_VERSION(), std::move(version)},
                       {ConfigParam::SNMP_TIMEOUT(), millis(30)},
                       {ConfigParam::SNMP_RETRIES(), integer(0)},
                       {ConfigParam::IGNORE_NONRESPONDING(), ignore ? boolean(*ignore) : nullptr}});
    };
    for (AbstractSnmpConnector* connector : {static_cast<AbstractSnmpConnector*>(&getConnector),
                                             static_cast<AbstractSnmpConnector*>(&walkConnector)}) {
        const auto params =
            connector == &getConnector ? gets({SYS_NAME, SYS_LOCATION}) : walks({"1.3.6.1.2.1.1"});
        for (SnmpVersion::Ptr version : {SnmpVersion::SNMP_V1(), SnmpVersion::Ptr()}) {
            try {
                connector->retrieveParameters(params, silent(true, version));
                ADD_FAILURE() << "no NoResponseException";
            } catch (const NoResponseException& e) {
                EXPECT_STREQ(e.what(), "No response from address: 127.0.0.9/161");
            }
            for (std::optional<bool> ignore : {std::optional<bool>(false), std::optional<bool>()}) {
                const auto result = connector->retrieveParameters(params, silent(ignore, version));
                ASSERT_TRUE(result);
                EXPECT_TRUE(result->getValue()->isEmpty());
                EXPECT_TRUE(result->getConfig()->isEmpty());
            }
        }
    }
    EXPECT_EQ(listeners(9), 0u);
}

TEST_F(SnmpConnectorTest, WalksEndAtTheSubtreesEndAndAtAV1NoSuchName) {
    const ConnectorResult v2c = walk(walks({"1.3.6.1.2.1.1"}),
                                     config({{ConfigParam::IP_ADDRESS(), text(full)},
                                             {ConfigParam::SNMP_VERSION(), SnmpVersion::SNMP_V2C()},
                                             {ConfigParam::SNMP_TIMEOUT(), millis(1000)}}));
    const auto system = walkValue(v2c, "1.3.6.1.2.1.1");
    ASSERT_TRUE(system);
    EXPECT_GT(system->size(), 10u);  // more than one GETBULK of ten
    for (const auto& [oid, value] : *system)
        EXPECT_TRUE(lang::cast<smi::OID>(oid)->startsWith(smi::OID{1, 3, 6, 1, 2, 1, 1}));
    EXPECT_EQ(lang::toString(system->get(smi::OID::parse(SYS_NAME))), "loopback-agent");
    EXPECT_EQ(setting(v2c, ConfigParam::SNMP_VERSION()), SnmpVersion::SNMP_V2C());

    // The "private" community sees only the system subtree: a v1 walk of all of mib-2 ends with
    // noSuchName after it and keeps what it read.
    const ConnectorResult v1 =
        walk(walks({"1.3.6.1.2.1"}), config({{ConfigParam::IP_ADDRESS(), text(full)},
                                             {ConfigParam::SNMP_VERSION(), SnmpVersion::SNMP_V1()},
                                             {ConfigParam::SNMP_COMMUNITY(), text("private")},
                                             {ConfigParam::SNMP_TIMEOUT(), millis(1000)}}));
    const auto mib2 = walkValue(v1, "1.3.6.1.2.1");
    ASSERT_TRUE(mib2);
    ASSERT_EQ(mib2->size(), system->size());
    const smi::OID sysUpTime{1, 3, 6, 1, 2, 1, 1, 3, 0};  // moves between the walks
    for (const auto& [oid, value] : *system) {
        ASSERT_TRUE(mib2->containsKey(*oid)) << oid->toString();
        if (!lang::cast<smi::OID>(oid)->equals(sysUpTime)) {
            EXPECT_TRUE(lang::equals(mib2->get(*oid), value)) << oid->toString();
        }
    }
    EXPECT_EQ(listeners(2), 0u);
}

// A scripted agent with two subtrees of a dozen values each.
class ScriptedAgentTest : public SnmpConnectorTest {
  protected:
    void SetUp() override {
        SnmpConnectorTest::SetUp();
        if (IsSkipped()) return;
        agent = std::make_unique<TestAgent>(test::device(30));
        for (std::uint32_t i = 1; i <= 12; ++i) {
            agent->set(smi::OID{1, 3, 6, 1, 4, 1, 9999, 1, i},
                       smi::Integer32::of(static_cast<int>(i)));
            agent->set(smi::OID{1, 3, 6, 1, 4, 1, 9999, 3, i},
                       smi::Integer32::of(static_cast<int>(100 + i)));
        }
    }
    std::shared_ptr<const lang::Map> device(SnmpVersion::Ptr version = SnmpVersion::SNMP_V2C(),
                                            std::int64_t timeout = 500) {
        return config({{ConfigParam::IP_ADDRESS(), text("127.0.0.30")},
                       {ConfigParam::SNMP_VERSION(), std::move(version)},
                       {ConfigParam::SNMP_TIMEOUT(), millis(timeout)},
                       {ConfigParam::SNMP_RETRIES(), integer(0)}});
    }
    // Answers with a REPORT of usmStatsWrongDigests.0 holding counter(n) for the n-th request;
    // `matching` false gives the REPORT a request id that answers nothing.
    void answerWithReports(std::function<smi::VariableRef(int)> counter, bool matching = true) {
        agent->setHandler(
            [this, counter, matching](const TestAgent::Request& request, const TestAgent&) {
                engine::PDU report(engine::PDU::REPORT);
                report.setRequestID(request.pdu.getRequestID() + (matching ? 0 : 1000));
                report.add(smi::VariableBinding(WRONG_DIGESTS, counter(++reports)));
                return std::optional<engine::PDU>(report);
            });
    }

    std::unique_ptr<TestAgent> agent;
    std::atomic<int> reports{0};
};

TEST_F(ScriptedAgentTest, AWalkOfAnEmptySubtreeGivesNoEntryAndKeepsTheOthers) {
    for (SnmpVersion::Ptr version : {SnmpVersion::SNMP_V1(), SnmpVersion::SNMP_V2C()}) {
        SCOPED_TRACE(version->name());
        const ConnectorResult result =
            walk(walks({"1.3.6.1.4.1.9999.1", "1.3.6.1.4.1.9999.2", "1.3.6.1.4.1.9999.3"}),
                 device(version));
        EXPECT_EQ(result.getValue()->size(), 2u);
        const auto first = walkValue(result, "1.3.6.1.4.1.9999.1");
        const auto third = walkValue(result, "1.3.6.1.4.1.9999.3");
        ASSERT_TRUE(first && third);
        EXPECT_EQ(first->size(), 12u);
        EXPECT_EQ(third->size(), 12u);
        EXPECT_EQ(lang::toString(third->get(smi::OID{1, 3, 6, 1, 4, 1, 9999, 3, 12})), "112");
        EXPECT_FALSE(walkValue(result, "1.3.6.1.4.1.9999.2"));
    }
}

TEST_F(ScriptedAgentTest, AWalkWhoseLaterSubtreeTimesOutReturnsNothingAtAll) {
    const smi::OID second{1, 3, 6, 1, 4, 1, 9999, 3};
    agent->setHandler([&](const TestAgent::Request& request, const TestAgent& self) {
        if (request.pdu.get(0).oid().startsWith(second)) return std::optional<engine::PDU>();
        return std::optional<engine::PDU>(self.answer(request));
    });
    const ConnectorResult result = walk(walks({"1.3.6.1.4.1.9999.1", "1.3.6.1.4.1.9999.3"}),
                                        device(SnmpVersion::SNMP_V2C(), 50));
    EXPECT_TRUE(result.getValue()->isEmpty());
    EXPECT_TRUE(result.getConfig()->isEmpty());
    EXPECT_EQ(listeners(30), 0u);
}

TEST_F(ScriptedAgentTest, WithIgnoreNonrespondingTheFirstSilentRequestEndsTheAttempt) {
    agent->silenceAfter(0);
    const auto params =
        gets({"1.3.6.1.4.1.9999.1.1", "1.3.6.1.4.1.9999.1.2", "1.3.6.1.4.1.9999.1.3"});
    auto request = config({{ConfigParam::IP_ADDRESS(), text("127.0.0.30")},
                           {ConfigParam::SNMP_VERSION(), SnmpVersion::SNMP_V1()},
                           {ConfigParam::SNMP_TIMEOUT(), millis(30)},
                           {ConfigParam::SNMP_RETRIES(), integer(1)},
                           {ConfigParam::IGNORE_NONRESPONDING(), boolean(true)}});
    EXPECT_THROW(getConnector.retrieveParameters(params, request), NoResponseException);
    EXPECT_EQ(agent->datagramsReceived(), 2);  // one request, sent twice
    request = config({{ConfigParam::IP_ADDRESS(), text("127.0.0.30")},
                      {ConfigParam::SNMP_VERSION(), SnmpVersion::SNMP_V1()},
                      {ConfigParam::SNMP_TIMEOUT(), millis(30)},
                      {ConfigParam::SNMP_RETRIES(), integer(1)}});
    EXPECT_TRUE(getConnector.retrieveParameters(params, request)->getValue()->isEmpty());
    EXPECT_EQ(agent->datagramsReceived(), 2 + 6);  // every request waits out its retries
}

TEST_F(ScriptedAgentTest, ACancelledTaskStopsWaitingForASilentDevice) {
    agent->silenceAfter(0);
    // Uncancelled, this would wait 3 attempts x 2 OIDs x 4 transmissions x 5 s.
    const auto request = config({{ConfigParam::IP_ADDRESS(), text("127.0.0.30")},
                                 {ConfigParam::SNMP_TIMEOUT(), millis(5000)},
                                 {ConfigParam::SNMP_RETRIES(), integer(3)}});
    for (AbstractSnmpConnector* connector : {static_cast<AbstractSnmpConnector*>(&getConnector),
                                             static_cast<AbstractSnmpConnector*>(&walkConnector)}) {
        const auto params = connector == &getConnector
                                ? gets({"1.3.6.1.4.1.9999.1.1", "1.3.6.1.4.1.9999.1.2"})
                                : walks({"1.3.6.1.4.1.9999.1", "1.3.6.1.4.1.9999.3"});
        std::stop_source stop;
        std::optional<ConnectorResult> result;
        const auto start = std::chrono::steady_clock::now();
        std::jthread task([&] {
            const lang::CancellationScope scope(stop.get_token());
            result = connector->retrieveParameters(params, request);
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stop.request_stop();
        task.join();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
        ASSERT_TRUE(result);
        EXPECT_TRUE(result->getValue()->isEmpty());
    }
    EXPECT_EQ(listeners(30), 0u);
}

TEST_F(ScriptedAgentTest, AnswersFromAnotherPortOrAddressAreIgnored) {
    for (engine::UdpAddress from :
         {engine::UdpAddress({127, 0, 0, 30}, 0), engine::UdpAddress({127, 0, 0, 31}, 161)}) {
        SCOPED_TRACE(from.toString());
        agent->answerFrom(from);
        const ConnectorResult got = get(gets({"1.3.6.1.4.1.9999.1.1"}), device());
        EXPECT_TRUE(got.getValue()->isEmpty());
        const ConnectorResult walked = walk(walks({"1.3.6.1.4.1.9999.1"}), device());
        EXPECT_TRUE(walked.getValue()->isEmpty());
        EXPECT_GT(agent->answersSent(), 0);
    }
}

TEST_F(ScriptedAgentTest, ReportCountersThatMovedDuringTheAttemptBecomeSnmpError) {
    // Each refused request raises the counter: two GETs see two values of one OID.
    answerWithReports([](int n) { return smi::Counter32::of(static_cast<std::uint32_t>(n)); });
    const ConnectorResult moved =
        get(gets({"1.3.6.1.4.1.9999.1.1", "1.3.6.1.4.1.9999.1.2"}), device());
    // The REPORT is the answer: its own binding is read as a value.
    EXPECT_EQ(getValue(moved, "1.3.6.1.6.3.15.1.1.5.0"), "OK:2");
    EXPECT_EQ(setting(moved, ConfigParam::SNMP_VERSION()), SnmpVersion::SNMP_V2C());
    const auto errors = lang::cast<lang::Map>(setting(moved, ConfigParam::SNMP_ERROR()));
    ASSERT_TRUE(errors);
    ASSERT_EQ(errors->size(), 1u);
    const std::string counter = lang::toString(errors->get(WRONG_DIGESTS));
    EXPECT_TRUE(counter == "1" || counter == "2") << counter;

    // The same value twice, or one REPORT alone, is no error.
    answerWithReports([](int) { return smi::Counter32::of(7); });
    EXPECT_FALSE(get(gets({"1.3.6.1.4.1.9999.1.1", "1.3.6.1.4.1.9999.1.2"}), device())
                     .getConfig()
                     ->get(ConfigParam::SNMP_ERROR()));
    answerWithReports([](int n) { return smi::Counter32::of(static_cast<std::uint32_t>(n)); });
    EXPECT_FALSE(
        get(gets({"1.3.6.1.4.1.9999.1.1"}), device()).getConfig()->get(ConfigParam::SNMP_ERROR()));
    // A walk answered by a REPORT ends in failure: no values, and one REPORT is no error.
    const ConnectorResult walked = walk(walks({"1.3.6.1.4.1.9999.1"}), device());
    EXPECT_TRUE(walked.getValue()->isEmpty());
    EXPECT_TRUE(walked.getConfig()->isEmpty());
    EXPECT_EQ(listeners(30), 0u);
}

TEST_F(ScriptedAgentTest, ReportErrorsWithoutValuesEndTheVersionFallback) {
    // REPORTs that answer no request: every request times out, yet the counter moved.
    answerWithReports([](int n) { return smi::Counter32::of(static_cast<std::uint32_t>(n)); },
                      false);
    const auto request = config({{ConfigParam::IP_ADDRESS(), text("127.0.0.30")},
                                 {ConfigParam::SNMP_TIMEOUT(), millis(50)},
                                 {ConfigParam::SNMP_RETRIES(), integer(0)}});
    const ConnectorResult result =
        get(gets({"1.3.6.1.4.1.9999.1.1", "1.3.6.1.4.1.9999.1.2"}), request);
    EXPECT_TRUE(result.getValue()->isEmpty());
    ASSERT_EQ(result.getConfig()->size(), 1u);  // nothing but SNMP_ERROR
    const auto errors = lang::cast<lang::Map>(setting(result, ConfigParam::SNMP_ERROR()));
    ASSERT_TRUE(errors);
    EXPECT_EQ(errors->size(), 1u);
    EXPECT_EQ(agent->datagramsReceived(), 2);  // the first attempt only
}

TEST_F(ScriptedAgentTest, ReportValuesWithoutStreamFormAreLeftOutWithALogLine) {
    platform::logging::LogCapture capture(AbstractSnmpConnector::LOGGER_NAME);
    answerWithReports([](int n) { return smi::IpAddress::parse("10.0.0." + std::to_string(n)); });
    const ConnectorResult result =
        get(gets({"1.3.6.1.4.1.9999.1.1", "1.3.6.1.4.1.9999.1.2"}), device());
    EXPECT_EQ(getValue(result, "1.3.6.1.6.3.15.1.1.5.0"), "OK:10.0.0.2");
    EXPECT_FALSE(result.getConfig()->get(ConfigParam::SNMP_ERROR()));
    ASSERT_EQ(capture.entries().size(), 1u);
    EXPECT_EQ(capture.entries()[0].level, platform::logging::Level::FINE);
    EXPECT_EQ(capture.entries()[0].message,
              "Report 1.3.6.1.6.3.15.1.1.5.0 left out: its IpAddress value cannot travel to the "
              "server");
}

TEST_F(ScriptedAgentTest, TheDeviceAddress) {
    // No address means the local host, as does an empty one; a host name is resolved; the IP
    // address wins over the host name.
    TestAgent local(engine::UdpAddress({127, 0, 0, 1}, 161));
    local.set(smi::OID::parse(SYS_NAME), smi::OctetString::fromString("local"));
    agent->set(smi::OID::parse(SYS_NAME), smi::OctetString::fromString("scripted"));
    const auto read = [&](std::initializer_list<test::ConfigEntry> address) {
        std::vector<test::ConfigEntry> entries(address);
        entries.emplace_back(ConfigParam::SNMP_VERSION(), SnmpVersion::SNMP_V2C());
        entries.emplace_back(ConfigParam::SNMP_TIMEOUT(), millis(500));
        lang::Map::Builder builder;
        for (const auto& [param, value] : entries) builder.put(param, param->getValidValue(value));
        return getValue(get(gets({SYS_NAME}), builder.build()), SYS_NAME);
    };
    EXPECT_EQ(read({}), "OK:local");
    EXPECT_EQ(read({{ConfigParam::IP_ADDRESS(), text("")}}), "OK:local");
    EXPECT_EQ(read({{ConfigParam::HOSTNAME(), text("localhost")}}), "OK:local");
    EXPECT_EQ(read({{ConfigParam::HOSTNAME(), text("localhost")},
                    {ConfigParam::IP_ADDRESS(), text("127.0.0.30")}}),
              "OK:scripted");
    EXPECT_EQ(getConnector.retrieveParameters(gets({SYS_NAME}), nullptr)->getValue()->size(), 1u);
}

TEST_F(SnmpConnectorTest, FailuresReachTheCallerAndLeaveNoListenerBehind) {
    const auto device = [](std::initializer_list<test::ConfigEntry> extra) {
        lang::Map::Builder builder;
        builder.put(ConfigParam::IP_ADDRESS(),
                    ConfigParam::IP_ADDRESS()->getValidValue(text("127.0.0.2")));
        for (const auto& [param, value] : extra) builder.put(param, param->getValidValue(value));
        return builder.build();
    };
    // A setting of the wrong type.
    EXPECT_THROW(getConnector.retrieveParameters(
                     gets({SYS_NAME}), device({{ConfigParam::SNMP_TIMEOUT(), integer(5)}})),
                 lang::ClassCastException);
    EXPECT_THROW(
        getConnector.retrieveParameters(
            gets({SYS_NAME}), device({{ConfigParam::IGNORE_NONRESPONDING(), text("yes")}})),
        lang::ClassCastException);
    EXPECT_EQ(listeners(2), 0u);
    // A name that does not resolve: SnmpException with the resolver's failure as cause.
    try {
        getConnector.retrieveParameters(
            gets({SYS_NAME}), config({{ConfigParam::HOSTNAME(), text("no-such-device.invalid")}}));
        ADD_FAILURE() << "no SnmpException";
    } catch (const SnmpException& e) {
        EXPECT_THROW(std::rethrow_exception(e.getCause()),
                     platform::selector::UnknownHostException);
    }
    // After shutdown every request fails in the engine, GET and WALK alike.
    SnmpProviderImpl closed;
    SnmpGetConnector closedGet(closed);
    SnmpWalkConnector closedWalk(closed);
    closedWalk.shutdown();
    closedGet.shutdown();
    for (AbstractSnmpConnector* connector : {static_cast<AbstractSnmpConnector*>(&closedGet),
                                             static_cast<AbstractSnmpConnector*>(&closedWalk)}) {
        const auto params = connector == &closedGet ? gets({SYS_NAME}) : walks({"1.3.6.1.2.1.1"});
        try {
            connector->retrieveParameters(
                params, device({{ConfigParam::IGNORE_NONRESPONDING(), boolean(true)}}));
            ADD_FAILURE() << "no SnmpException";
        } catch (const SnmpException& e) {
            EXPECT_THROW(std::rethrow_exception(e.getCause()), lang::IOException);
        }
        EXPECT_EQ(closed.getListenerCount({127, 0, 0, 2}), 0u);
    }
}

// An SNMPv3 user of the full agent.
struct V3User {
    const char* name;
    int level;
    const char* auth;  // protocol OID
    const char* authPassphrase;
    const char* priv;
    const char* privPassphrase;
};

const V3User V3_USERS[] = {
    {"noAuthUser", 1, nullptr, nullptr, nullptr, nullptr},
    {"md5User", 2, "1.3.6.1.6.3.10.1.1.2", "md5authpass", nullptr, nullptr},
    {"md5desUser", 3, "1.3.6.1.6.3.10.1.1.2", "md5authpass", "1.3.6.1.6.3.10.1.2.2", "desprivpass"},
    {"shaUser", 2, "1.3.6.1.6.3.10.1.1.3", "shaauthpass", nullptr, nullptr},
    {"shaaesUser", 3, "1.3.6.1.6.3.10.1.1.3", "shaauthpass", "1.3.6.1.6.3.10.1.2.4", "aesprivpass"},
    {"sha256aes256User", 3, "1.3.6.1.6.3.10.1.1.5", "sha256authpass", "1.3.6.1.4.1.4976.2.2.1.1.2",
     "aes256privpass"},
    {"sha512aes192User", 3, "1.3.6.1.6.3.10.1.1.7", "sha512authpass", "1.3.6.1.4.1.4976.2.2.1.1.1",
     "aes192privpass"},
};

std::shared_ptr<const lang::Map> v3Device(const std::string& address, const V3User& user,
                                          std::initializer_list<test::ConfigEntry> extra = {}) {
    lang::Map::Builder builder;
    const auto put = [&](const ConfigParam::Ptr& param, lang::Ref value) {
        builder.put(param, param->getValidValue(std::move(value)));
    };
    put(ConfigParam::IP_ADDRESS(), text(address));
    put(ConfigParam::SNMP_VERSION(), SnmpVersion::SNMP_V3());
    put(ConfigParam::SNMP_TIMEOUT(), millis(1000));
    put(ConfigParam::SNMP_RETRIES(), integer(0));
    put(ConfigParam::SNMP_SECURITY_NAME(), text(user.name));
    put(ConfigParam::SNMP_SECURITY_LEVEL(), integer(user.level));
    if (user.auth) {
        put(ConfigParam::SNMP_AUTH_ALGORITHM(),
            std::make_shared<const smi::OID>(smi::OID::parse(user.auth)));
        put(ConfigParam::SNMP_AUTH_PASSWORD(), text(user.authPassphrase));
    }
    if (user.priv) {
        put(ConfigParam::SNMP_PRIV_ALGORITHM(),
            std::make_shared<const smi::OID>(smi::OID::parse(user.priv)));
        put(ConfigParam::SNMP_PRIV_PASSWORD(), text(user.privPassphrase));
    }
    for (const auto& [param, value] : extra) put(param, value);
    return builder.build();
}

class SnmpV3ConnectorTest : public SnmpConnectorTest {
  protected:
    void SetUp() override {
        SnmpConnectorTest::SetUp();
        // What the bootstrap sets through the connector provider: REPORTs about refused
        // credentials come back at noAuthNoPriv.
        platform::snmp::SnmpSettings::setReportSecurityLevelStrategy(
            platform::snmp::ReportSecurityLevelStrategy::NO_AUTH_NO_PRIV_IF_NEEDED);
    }
};

TEST_F(SnmpV3ConnectorTest, GetAndWalkWithEveryKindOfUser) {
    for (const V3User& user : V3_USERS) {
        SCOPED_TRACE(user.name);
        const ConnectorResult got = get(gets({SYS_NAME, UNKNOWN}), v3Device(full, user));
        EXPECT_EQ(getValue(got, SYS_NAME), "OK:loopback-agent");
        EXPECT_EQ(got.getValue()->size(), 1u);
        EXPECT_EQ(setting(got, ConfigParam::SNMP_VERSION()), SnmpVersion::SNMP_V3());
        EXPECT_FALSE(got.getConfig()->get(ConfigParam::SNMP_ERROR()));
    }
    const ConnectorResult walked = walk(walks({"1.3.6.1.2.1.1"}), v3Device(full, V3_USERS[4]));
    const auto system = walkValue(walked, "1.3.6.1.2.1.1");
    ASSERT_TRUE(system);
    EXPECT_GT(system->size(), 10u);
    EXPECT_EQ(lang::toString(system->get(smi::OID::parse(SYS_NAME))), "loopback-agent");
    EXPECT_EQ(listeners(2), 0u);
}

TEST_F(SnmpV3ConnectorTest, AWrongPassPhraseProducesSnmpError) {
    const auto usm = SnmpProviderImpl::getUSM();
    ASSERT_TRUE(usm);
    const auto localized = [&] {
        std::size_t rows = 0;
        for (const auto& entry : usm->getUserTable().getUserEntries())
            if (entry->engineID.size() > 0) ++rows;
        return rows;
    };
    // Keys localized for the agent, for two users.
    EXPECT_EQ(getValue(get(gets({SYS_NAME}), v3Device(full, V3_USERS[1])), SYS_NAME),
              "OK:loopback-agent");
    EXPECT_EQ(getValue(get(gets({SYS_NAME}), v3Device(full, V3_USERS[3])), SYS_NAME),
              "OK:loopback-agent");
    EXPECT_EQ(localized(), 2u);

    V3User wrong = V3_USERS[3];
    wrong.authPassphrase = "not-the-pass-phrase";
    const ConnectorResult refused = get(gets({SYS_NAME, SYS_LOCATION}), v3Device(full, wrong));
    // Each refused request raised the agent's counter: the REPORTs moved during the attempt.
    const auto errors = lang::cast<lang::Map>(setting(refused, ConfigParam::SNMP_ERROR()));
    ASSERT_TRUE(errors);
    ASSERT_TRUE(errors->get(WRONG_DIGESTS)) << errors->toString();
    EXPECT_EQ(setting(refused, ConfigParam::SNMP_VERSION()), SnmpVersion::SNMP_V3());
    // The REPORT answered each GET, so its counter is read as a value too.
    EXPECT_TRUE(getValue(refused, "1.3.6.1.6.3.15.1.1.5.0"));
    EXPECT_FALSE(getValue(refused, SYS_NAME));
    // The wrong digests dropped every user localized for the agent; the templates stay, the
    // refused name's holding the latest configuration.
    EXPECT_EQ(localized(), 0u);
    ASSERT_TRUE(usm->getUserTable().getUser(*smi::OctetString::fromString("md5User")));
    const auto shaTemplate = usm->getUserTable().getUser(*smi::OctetString::fromString("shaUser"));
    ASSERT_TRUE(shaTemplate);
    EXPECT_EQ(shaTemplate->user->getAuthenticationPassphrase().asChars(), "not-the-pass-phrase");

    const ConnectorResult fixed = get(gets({SYS_NAME}), v3Device(full, V3_USERS[3]));
    EXPECT_EQ(getValue(fixed, SYS_NAME), "OK:loopback-agent");
    EXPECT_FALSE(fixed.getConfig()->get(ConfigParam::SNMP_ERROR()));
    // A walk answered by a REPORT reads nothing.
    const ConnectorResult walked = walk(walks({"1.3.6.1.2.1.1"}), v3Device(full, wrong));
    EXPECT_TRUE(walked.getValue()->isEmpty());
    EXPECT_EQ(listeners(2), 0u);
}

TEST(SnmpConnectorKindsTest, EachConnectorClaimsItsOwnKindOnce) {
    SnmpProviderImpl provider;
    SnmpGetConnector get(provider);
    SnmpWalkConnector walk(provider);
    const auto first = std::make_shared<const SnmpGetParam>(SYS_NAME);
    const auto again = std::make_shared<const SnmpGetParam>(SYS_NAME);
    const auto subtree = std::make_shared<const SnmpWalkParam>(SYS_NAME);
    const Param::Ptr other = ConfigParam::HOSTNAME();
    const std::vector<Param::Ptr> offered{other, first, subtree, again};
    EXPECT_EQ(get.getSupported(offered), (std::vector<Param::Ptr>{first}));
    EXPECT_EQ(walk.getSupported(offered), (std::vector<Param::Ptr>{subtree}));
    EXPECT_TRUE(get.getSupported({other}).empty());
    EXPECT_EQ(offered.size(), 4u);
}

TEST(SnmpConnectorProviderTest, GetThenWalkWithReportsAllowedAtNoAuthNoPriv) {
    platform::snmp::SnmpSettings::setReportSecurityLevelStrategy(
        platform::snmp::ReportSecurityLevelStrategy::STANDARD);
    const auto connectors = SnmpConnectorProvider().getConnectors();
    ASSERT_EQ(connectors.size(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<SnmpGetConnector>(connectors[0]));
    EXPECT_TRUE(std::dynamic_pointer_cast<SnmpWalkConnector>(connectors[1]));
    EXPECT_EQ(platform::snmp::SnmpSettings::getReportSecurityLevelStrategy(),
              platform::snmp::ReportSecurityLevelStrategy::NO_AUTH_NO_PRIV_IF_NEEDED);
}

}  // namespace
}  // namespace tavrel::snmp::connector
