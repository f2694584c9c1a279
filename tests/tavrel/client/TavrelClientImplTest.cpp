#include "tavrel/client/TavrelClientImpl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/concurrent/CachedThreadPool.h"
#include "platform/lang/Boxed.h"
#include "platform/lang/Collections.h"
#include "platform/lang/Exceptions.h"
#include "platform/logging/CaptureHandler.h"
#include "platform/selector/ChannelExceptions.h"
#include "tavrel/api/client/NoResponseException.h"
#include "tavrel/api/common/ConfigParam.h"
#include "tavrel/api/common/ResponseStatus.h"
#include "tavrel/api/common/discovery/IpRangeImpl.h"
#include "tavrel/api/common/pjl/PjlParam.h"
#include "tavrel/api/common/snmp/SnmpGetParam.h"
#include "tavrel/api/common/snmp/SnmpWalkParam.h"
#include "tavrel/client/ClientFakes.h"
#include "tavrel/client/HostLookupImpl.h"
#include "tavrel/http/HttpConnectorProvider.h"
#include "tavrel/snmp/connector/SnmpConnectorProvider.h"
#include "tavrel/tipsi/TipsiConnectorProvider.h"

namespace tavrel::client::test {

// Named connector kinds, so that the registration lines show readable type names.
class PjlConnector final : public KindConnector<api::common::pjl::PjlParam> {
    using KindConnector::KindConnector;
};
class GetConnector final : public KindConnector<api::common::snmp::SnmpGetParam> {
    using KindConnector::KindConnector;
};
class WalkConnector final : public KindConnector<api::common::snmp::SnmpWalkParam> {
    using KindConnector::KindConnector;
};

namespace {

namespace lang = platform::lang;
using api::client::ClientRequest;
using api::client::ClientResponse;
using api::client::Connector;
using api::client::ConnectorProvider;
using api::client::ConnectorResult;
using api::client::NoResponseException;
using api::client::discovery::ClientDiscoveryRequest;
using api::common::ConfigParam;
using api::common::Param;
using api::common::ParamValue;
using api::common::pjl::PjlParam;
using api::common::snmp::SnmpGetParam;
using api::common::snmp::SnmpWalkParam;
using platform::logging::Level;
using platform::logging::LogCapture;

using MapPtr = std::shared_ptr<const lang::Map>;

Param::Ptr pjl(const char* text) {
    return std::make_shared<const PjlParam>(text);
}
Param::Ptr get(const char* oid) {
    return std::make_shared<const SnmpGetParam>(oid);
}
Param::Ptr walk(const char* oid) {
    return std::make_shared<const SnmpWalkParam>(oid);
}
// A plain answer value, whatever the parameter kind.
ParamValue::Ptr answer(const std::string& value) {
    return std::make_shared<const ParamValue>(lang::String::of(value),
                                              api::common::ResponseStatus::OK());
}
ParamValue::Ptr text(const std::string& value) {
    return ConfigParam::HOSTNAME()->getValidValue(lang::String::of(value));
}

MapPtr configOf(std::initializer_list<lang::Map::Entry> entries) {
    return lang::Map::of(entries);
}

// The text of a configuration entry; "-" when missing.
std::string entry(const MapPtr& config, const ConfigParam::Ptr& key) {
    lang::Ref value = config->get(*key);
    if (!value) return "-";
    return lang::toString(static_cast<const ParamValue&>(*value).getValue());
}

// Answers each parameter with its own text as value and puts `extra` into the configuration
// it got.
KindConnector<PjlParam>::Answer echo(std::vector<lang::Map::Entry> extra = {}) {
    return [extra](const std::vector<Param::Ptr>& params, const MapPtr& config) {
        lang::Map::Builder values;
        for (const auto& p : params) values.put(p, answer(p->toString()));
        lang::Map::Builder resulting(*config);
        for (const auto& [k, v] : extra) resulting.put(k, v);
        return std::optional<ConnectorResult>(ConnectorResult(values.build(), resulting.build()));
    };
}

std::shared_ptr<FakeLookup> lookup() {
    auto names = std::make_shared<FakeLookup>();
    names->names["printer.example"] = {ip("10.0.0.7"), ip("10.0.0.8")};
    names->names["named.example"] = {ip("10.0.0.9")};
    names->names["elsewhere.example"] = {ip("10.9.9.9")};
    names->reverseNames["10.0.0.9"] = "named.example";
    names->reverseNames["10.0.0.10"] = "elsewhere.example";
    names->reverseNames["10.0.0.11"] = "gone.example";
    return names;
}

struct Facade {
    std::vector<std::shared_ptr<Connector>> connectors;
    std::unique_ptr<TavrelClientImpl> client;
};

Facade facade(std::vector<std::shared_ptr<Connector>> connectors,
              std::shared_ptr<discovery::DiscoveryExecutor> discovery = nullptr) {
    Facade made{connectors, nullptr};
    made.client = std::make_unique<TavrelClientImpl>(
        std::move(discovery),
        std::vector<std::shared_ptr<ConnectorProvider>>{
            std::make_shared<FakeProvider>(std::move(connectors))},
        lookup());
    return made;
}

TEST(HostLookupImpl, LiteralsNeedNoLookupAndBadNamesFail) {
    HostLookupImpl system;
    EXPECT_EQ(system.resolveAll("10.1.2.3"), std::vector<IpAddress>{ip("10.1.2.3")});
    EXPECT_EQ(system.resolveAll("::1"), std::vector<IpAddress>{ip("::1")});
    EXPECT_THROW(system.resolveAll(""), platform::selector::UnknownHostException);
    EXPECT_THROW(system.resolveAll(std::string_view("a\0b", 3)),
                 platform::selector::UnknownHostException);
}

TEST(TavrelClientImplRegistration, LogsEachProviderWithItsConnectorsInOrder) {
    LogCapture capture(TavrelClientImpl::LOGGER_NAME);
    auto pjlConnector = std::make_shared<PjlConnector>();
    auto getConnector = std::make_shared<GetConnector>();
    TavrelClientImpl client(
        nullptr,
        {std::make_shared<FakeProvider>(
             std::vector<std::shared_ptr<Connector>>{getConnector, pjlConnector}),
         std::make_shared<FakeProvider>(std::vector<std::shared_ptr<Connector>>{}),
         // The same connector object from a second provider is asked only once.
         std::make_shared<FakeProvider>(std::vector<std::shared_ptr<Connector>>{pjlConnector}),
         std::make_shared<http::HttpConnectorProvider>()},
        lookup());
    EXPECT_EQ(capture.lines(),
              (std::vector<std::string>{
                  "INFO: com.corvanta.tavrel.client.test.FakeProvider registered: "
                  "com.corvanta.tavrel.client.test.GetConnector, "
                  "com.corvanta.tavrel.client.test.PjlConnector",
                  "INFO: com.corvanta.tavrel.client.test.FakeProvider registered: ",
                  "INFO: com.corvanta.tavrel.client.test.FakeProvider registered: "
                  "com.corvanta.tavrel.client.test.PjlConnector",
                  "INFO: com.corvanta.tavrel.http.HttpConnectorProvider registered: "
                  "com.corvanta.tavrel.http.HttpConnector"}));
    EXPECT_EQ(client.getConnectors().size(), 3u);
}

TEST(TavrelClientImplRegistration, TipsiProviderLineNamesItsConnector) {
    LogCapture capture(TavrelClientImpl::LOGGER_NAME);
    TavrelClientImpl client(nullptr, {std::make_shared<tipsi::TipsiConnectorProvider>()}, lookup());
    EXPECT_EQ(capture.lines(),
              (std::vector<std::string>{"INFO: com.corvanta.tavrel.tipsi.TipsiConnectorProvider "
                                        "registered: com.corvanta.tavrel.tipsi.TipsiConnector"}));
    // The dotted names follow the namespaces, as the provider's own name does.
    EXPECT_NE(capture.lines().at(0).find(tipsi::TipsiConnectorProvider::JAVA_CLASS_NAME),
              std::string::npos);
    client.shutdown();
}

TEST(TavrelClientImplRegistration, SnmpProviderLineNamesItsTwoConnectorsInOrder) {
    LogCapture capture(TavrelClientImpl::LOGGER_NAME);
    TavrelClientImpl client(nullptr, {std::make_shared<snmp::connector::SnmpConnectorProvider>()},
                            lookup());
    EXPECT_EQ(capture.lines(),
              (std::vector<std::string>{
                  "INFO: com.corvanta.tavrel.snmp.connector.SnmpConnectorProvider "
                  "registered: com.corvanta.tavrel.snmp.connector.SnmpGetConnector, "
                  "com.corvanta.tavrel.snmp.connector.SnmpWalkConnector"}));
    client.shutdown();
}

// Resolution of the device address into the response configuration, with no connector.
struct ResolutionCase {
    const char* name;
    MapPtr config;
    const char* hostName;   // "-" when the entry stays missing
    const char* ipAddress;  // "-" when the entry stays missing
};

class TavrelClientImplResolution : public testing::TestWithParam<ResolutionCase> {};

TEST_P(TavrelClientImplResolution, PutsHostNameAndAddress) {
    const ResolutionCase& c = GetParam();
    Facade f = facade({});
    ClientResponse::Ptr response = f.client->retrieveParams(ClientRequest({}, c.config));
    EXPECT_TRUE(response->getValue()->isEmpty());
    EXPECT_EQ(entry(response->getConfig(), ConfigParam::HOSTNAME()), c.hostName);
    EXPECT_EQ(entry(response->getConfig(), ConfigParam::IP_ADDRESS()), c.ipAddress);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TavrelClientImplResolution,
    testing::Values(
        ResolutionCase{"NameKeepsItsTextAndTakesTheFirstAddress",
                       configOf({{ConfigParam::HOSTNAME(), text("printer.example")}}),
                       "printer.example", "10.0.0.7"},
        ResolutionCase{"NumberWithConfirmedReverseName",
                       configOf({{ConfigParam::IP_ADDRESS(), text("10.0.0.9")}}), "named.example",
                       "10.0.0.9"},
        ResolutionCase{"NumberWithoutReverseName",
                       configOf({{ConfigParam::IP_ADDRESS(), text("10.0.0.1")}}), "10.0.0.1",
                       "10.0.0.1"},
        ResolutionCase{"NumberWhoseReverseNameLeadsElsewhere",
                       configOf({{ConfigParam::IP_ADDRESS(), text("10.0.0.10")}}), "10.0.0.10",
                       "10.0.0.10"},
        ResolutionCase{"NumberWhoseReverseNameDoesNotResolve",
                       configOf({{ConfigParam::IP_ADDRESS(), text("10.0.0.11")}}), "10.0.0.11",
                       "10.0.0.11"},
        ResolutionCase{"AddressWinsOverName",
                       configOf({{ConfigParam::HOSTNAME(), text("printer.example")},
                                 {ConfigParam::IP_ADDRESS(), text("10.0.0.9")}}),
                       "named.example", "10.0.0.9"},
        ResolutionCase{
            "AddressWithoutValueFallsBackToName",
            configOf({{ConfigParam::IP_ADDRESS(), ConfigParam::IP_ADDRESS()->getErrorValue()},
                      {ConfigParam::HOSTNAME(), text("printer.example")}}),
            "printer.example", "10.0.0.7"},
        ResolutionCase{"NeitherIsLoopback", lang::Map::empty(), "localhost", "127.0.0.1"},
        ResolutionCase{"EmptyAddressIsLoopback", configOf({{ConfigParam::IP_ADDRESS(), text("")}}),
                       "localhost", "127.0.0.1"},
        ResolutionCase{"UnresolvableNameKeepsTheConfiguration",
                       configOf({{ConfigParam::HOSTNAME(), text("nowhere.example")}}),
                       "nowhere.example", "-"}),
    [](const testing::TestParamInfo<ResolutionCase>& info) { return info.param.name; });

TEST(TavrelClientImplQuery, UnresolvableNameLogsOneSevereLineAndStillAsksConnectors) {
    auto connector = std::make_shared<PjlConnector>(echo());
    Facade f = facade({connector});
    LogCapture capture(TavrelClientImpl::LOGGER_NAME);
    MapPtr config = configOf({{ConfigParam::HOSTNAME(), text("nowhere.example")}});
    ClientResponse::Ptr response = f.client->retrieveParams(ClientRequest({pjl("a")}, config));
    EXPECT_TRUE(response->getConfig()->equals(*config));
    EXPECT_EQ(response->getValue()->size(), 1u);
    ASSERT_EQ(capture.entries().size(), 1u);
    EXPECT_EQ(capture.entries()[0].level, Level::SEVERE);
    EXPECT_EQ(capture.entries()[0].message, "Couldn't resolve hostname: nowhere.example");
    EXPECT_EQ(capture.entries()[0].failure,
              "java.net.UnknownHostException: nowhere.example: not in table");
}

TEST(TavrelClientImplQuery, EachConnectorAnswersItsOwnKindFromTheRequestConfiguration) {
    auto pjlConnector =
        std::make_shared<PjlConnector>(echo({{ConfigParam::SNMP_COMMUNITY(), text("from-pjl")}}));
    auto getConnector =
        std::make_shared<GetConnector>(echo({{ConfigParam::SNMP_COMMUNITY(), text("from-get")}}));
    auto idle = std::make_shared<WalkConnector>(echo());
    Facade f = facade({pjlConnector, idle, getConnector});
    MapPtr config = configOf({{ConfigParam::IP_ADDRESS(), text("10.0.0.1")}});
    ClientResponse::Ptr response = f.client->retrieveParams(
        ClientRequest({pjl("a"), get("1.3.6.1.2.1.1.5.0"), pjl("b")}, config));

    ASSERT_EQ(pjlConnector->calls().size(), 1u);
    EXPECT_EQ(pjlConnector->calls()[0].params.size(), 2u);
    // The request's own configuration, not the resolved copy.
    EXPECT_EQ(pjlConnector->calls()[0].config, config);
    ASSERT_EQ(getConnector->calls().size(), 1u);
    EXPECT_EQ(getConnector->calls()[0].params.size(), 1u);
    // Offered only what is still unclaimed; it claimed nothing, so it is never called.
    ASSERT_EQ(idle->offered().size(), 1u);
    EXPECT_EQ(idle->offered()[0].size(), 1u);
    EXPECT_TRUE(idle->calls().empty());

    EXPECT_EQ(response->getValue()->size(), 3u);
    EXPECT_EQ(lang::toString(pjl("b")->get(*response->getValue())->getValue()), "PjlParam.b");
    // Later results replace equal keys; the resolved HOSTNAME stays where the connectors
    // returned none.
    EXPECT_EQ(entry(response->getConfig(), ConfigParam::SNMP_COMMUNITY()), "from-get");
    EXPECT_EQ(entry(response->getConfig(), ConfigParam::HOSTNAME()), "10.0.0.1");
}

TEST(TavrelClientImplQuery, RequestOwnAddressWinsWhenAConnectorReturnsItsConfiguration) {
    auto connector = std::make_shared<PjlConnector>(echo());
    Facade f = facade({connector});
    MapPtr config = configOf({{ConfigParam::HOSTNAME(), text("PRINTER.example")},
                              {ConfigParam::IP_ADDRESS(), text("10.0.0.9")}});
    ClientResponse::Ptr response = f.client->retrieveParams(ClientRequest({pjl("a")}, config));
    EXPECT_EQ(entry(response->getConfig(), ConfigParam::HOSTNAME()), "PRINTER.example");
    EXPECT_EQ(entry(response->getConfig(), ConfigParam::IP_ADDRESS()), "10.0.0.9");
}

TEST(TavrelClientImplQuery, NoResponseEndsTheRoundWithWhatWasGathered) {
    auto first = std::make_shared<PjlConnector>(echo());
    auto silent = std::make_shared<GetConnector>(
        [](const std::vector<Param::Ptr>&, const MapPtr&) -> std::optional<ConnectorResult> {
            throw NoResponseException("No response from address: 10.0.0.1/161");
        });
    auto never = std::make_shared<WalkConnector>(echo());
    Facade f = facade({first, silent, never});
    LogCapture capture(TavrelClientImpl::LOGGER_NAME);
    ClientResponse::Ptr response = f.client->retrieveParams(
        ClientRequest({pjl("a"), get("1.3.6.1.2.1.1.5.0"), walk("1.3.6.1.2.1.1")},
                      configOf({{ConfigParam::IP_ADDRESS(), text("10.0.0.1")}})));
    EXPECT_EQ(response->getValue()->size(), 1u);
    EXPECT_TRUE(never->offered().empty());
    ASSERT_EQ(capture.entries().size(), 1u);
    EXPECT_EQ(capture.entries()[0].level, Level::INFO);
    EXPECT_EQ(capture.entries()[0].message, "No response from printer");
    EXPECT_EQ(capture.entries()[0].failure,
              "com.corvanta.tavrel.api.client.NoResponseException: No response from address: "
              "10.0.0.1/161");
}

TEST(TavrelClientImplQuery, NoResponseFromTheFirstClaimingConnectorLeavesNoValues) {
    auto silent = std::make_shared<GetConnector>(
        [](const std::vector<Param::Ptr>&, const MapPtr&) -> std::optional<ConnectorResult> {
            throw NoResponseException("silent");
        });
    auto other = std::make_shared<PjlConnector>(echo());
    Facade f = facade({silent, other});
    ClientResponse::Ptr response = f.client->retrieveParams(
        ClientRequest({pjl("a"), get("1.3.6.1.2.1.1.5.0")}, lang::Map::empty()));
    EXPECT_TRUE(response->getValue()->isEmpty());
    EXPECT_TRUE(other->calls().empty());
    EXPECT_EQ(entry(response->getConfig(), ConfigParam::IP_ADDRESS()), "127.0.0.1");
}

TEST(TavrelClientImplQuery, FailingConnectorKeepsItsClaimAndTheNextIsStillAsked) {
    auto failing = std::make_shared<GetConnector>(
        [](const std::vector<Param::Ptr>&, const MapPtr&) -> std::optional<ConnectorResult> {
            throw platform::lang::IOException("socket closed");
        });
    auto sameKind = std::make_shared<GetConnector>(echo());
    auto other = std::make_shared<PjlConnector>(echo());
    Facade f = facade({failing, sameKind, other});
    LogCapture capture(TavrelClientImpl::LOGGER_NAME);
    ClientResponse::Ptr response = f.client->retrieveParams(
        ClientRequest({pjl("a"), get("1.3.6.1.2.1.1.5.0")}, lang::Map::empty()));
    // The failed GET parameter gets no entry, and nobody else is offered it.
    EXPECT_EQ(response->getValue()->size(), 1u);
    EXPECT_TRUE(sameKind->calls().empty());
    EXPECT_EQ(other->calls().size(), 1u);
    ASSERT_EQ(capture.entries().size(), 1u);
    EXPECT_EQ(capture.entries()[0].level, Level::SEVERE);
    EXPECT_EQ(capture.entries()[0].message, "Exception during parameter retrieval");
    EXPECT_EQ(capture.entries()[0].failure, "java.io.IOException: socket closed");
}

TEST(TavrelClientImplQuery, ConnectorAnsweringNothingAddsNothing) {
    auto nothing = std::make_shared<PjlConnector>();
    Facade f = facade({nothing});
    MapPtr config = configOf({{ConfigParam::IP_ADDRESS(), text("10.0.0.1")}});
    ClientResponse::Ptr response = f.client->retrieveParams(ClientRequest({pjl("a")}, config));
    EXPECT_EQ(nothing->calls().size(), 1u);
    EXPECT_TRUE(response->getValue()->isEmpty());
    EXPECT_EQ(response->getConfig()->size(), 2u);
}

TEST(TavrelClientImplQuery, ValuesForUnrequestedKeysAreKept) {
    // A GET connector keys its answers by the answering variable's OID.
    auto renaming =
        std::make_shared<GetConnector>([](const std::vector<Param::Ptr>&, const MapPtr& config) {
            Param::Ptr answered = get("1.3.6.1.2.1.1.5.1");
            return std::optional<ConnectorResult>(
                ConnectorResult(lang::Map::of({{answered, answer("x")}}), config));
        });
    Facade f = facade({renaming});
    ClientResponse::Ptr response =
        f.client->retrieveParams(ClientRequest({get("1.3.6.1.2.1.1.5.0")}, lang::Map::empty()));
    EXPECT_TRUE(response->getValue()->containsKey(*get("1.3.6.1.2.1.1.5.1")));
    EXPECT_FALSE(response->getValue()->containsKey(*get("1.3.6.1.2.1.1.5.0")));
}

TEST(TavrelClientImplShutdown, ShutsConnectorsDownInOrderUntilOneFails) {
    auto first = std::make_shared<PjlConnector>();
    auto failing = std::make_shared<GetConnector>();
    failing->failShutdown = true;
    auto last = std::make_shared<WalkConnector>();
    Facade f = facade({first, failing, last});
    EXPECT_THROW(f.client->shutdown(), lang::RuntimeException);
    EXPECT_EQ(first->shutdowns(), 1);
    EXPECT_EQ(failing->shutdowns(), 1);
    EXPECT_EQ(last->shutdowns(), 0);
}

// Discovery through a scripted engine: it records what it was handed and plays the results.
class ScriptedDiscovery final : public discovery::DiscoveryExecutor {
  public:
    std::function<void(const std::shared_ptr<lang::Executor>&,
                       const discovery::InternalDiscoveryRequest::Ptr&)>
        script;
    void perform(const std::shared_ptr<lang::Executor>& executor,
                 const discovery::InternalDiscoveryRequest::Ptr& request) override {
        script(executor, request);
    }
};

// Runs every task at once on the calling thread, or refuses it.
class InlineExecutor final : public lang::Executor {
  public:
    bool refuse = false;
    int tasks = 0;
    void execute(std::function<void()> task) override {
        if (refuse) throw lang::RejectedExecutionException("pool shut down");
        ++tasks;
        task();
    }
};

std::shared_ptr<const ClientDiscoveryRequest> discoveryRequest(MapPtr config) {
    std::vector<lang::Ref> ranges{
        api::common::discovery::IpRangeImpl::restore(0x0A000001, 0x0A000004),
        api::common::discovery::IpRangeImpl::restore(0x0A000001, 0x0A000004)};
    return std::make_shared<const ClientDiscoveryRequest>(
        ranges, 4, 700, 3, std::make_shared<const SnmpGetParam>("1.3.6.1.2.1.1.2.0"),
        std::vector<Param::Ptr>{pjl("model")}, std::move(config));
}

TEST(TavrelClientImplDiscovery, HandsTheScanToTheEngineOnTheExecutorAndQueriesFoundDevices) {
    auto connector = std::make_shared<PjlConnector>(echo());
    auto engine = std::make_shared<ScriptedDiscovery>();
    auto pool = std::make_shared<InlineExecutor>();
    discovery::InternalDiscoveryRequest::Ptr seen;
    engine->script = [&](const std::shared_ptr<lang::Executor>& executor,
                         const discovery::InternalDiscoveryRequest::Ptr& request) {
        EXPECT_EQ(executor, pool);
        seen = request;
        request->getListener()->onFound(ip("10.0.0.2"));
        request->getListener()->onProgress(0.25);
        request->getListener()->onFinish();
    };
    Facade f = facade({connector}, engine);
    auto listener = std::make_shared<RecordingListener>();
    auto request = discoveryRequest(configOf({{ConfigParam::IP_ADDRESS(), text("10.9.9.9")},
                                              {ConfigParam::SNMP_COMMUNITY(), text("c")}}));
    f.client->performDiscovery(pool, request, listener);

    EXPECT_EQ(pool->tasks, 1);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->getRange()->size(), 1u);
    EXPECT_EQ(seen->getCount(), 4);
    EXPECT_EQ(seen->getTimeout(), 700);
    EXPECT_EQ(seen->getInterval(), 3);
    EXPECT_TRUE(seen->getQueryParam()->equals(*request->getQueryParam()));
    EXPECT_EQ(seen->getConfigParams(), request->getConfigParams());

    // The found device was queried for the requested parameters at the found address, with
    // the probe time-out.
    ASSERT_EQ(connector->calls().size(), 1u);
    const MapPtr queried = connector->calls()[0].config;
    EXPECT_EQ(entry(queried, ConfigParam::IP_ADDRESS()), "10.0.0.2");
    EXPECT_EQ(entry(queried, ConfigParam::SNMP_TIMEOUT()), "700");
    EXPECT_EQ(entry(queried, ConfigParam::SNMP_COMMUNITY()), "c");
    ASSERT_EQ(listener->results().size(), 1u);
    EXPECT_EQ(listener->results()[0]->getValue()->size(), 1u);
    EXPECT_EQ(entry(listener->results()[0]->getConfig(), ConfigParam::IP_ADDRESS()), "10.0.0.2");
    EXPECT_EQ(listener->progress(), std::vector<double>{0.25});
    EXPECT_EQ(listener->finishes(), 1);
}

TEST(TavrelClientImplDiscovery, ConfiguredTimeoutIsKeptForTheFollowUpQuery) {
    auto connector = std::make_shared<PjlConnector>(echo());
    auto engine = std::make_shared<ScriptedDiscovery>();
    engine->script = [](const std::shared_ptr<lang::Executor>&,
                        const discovery::InternalDiscoveryRequest::Ptr& request) {
        request->getListener()->onFound(ip("10.0.0.3"));
    };
    Facade f = facade({connector}, engine);
    auto request = discoveryRequest(
        configOf({{ConfigParam::SNMP_TIMEOUT(),
                   ConfigParam::SNMP_TIMEOUT()->getValidValue(lang::Long::of(2500))}}));
    f.client->performDiscovery(std::make_shared<InlineExecutor>(), request,
                               std::make_shared<RecordingListener>());
    ASSERT_EQ(connector->calls().size(), 1u);
    EXPECT_EQ(entry(connector->calls()[0].config, ConfigParam::SNMP_TIMEOUT()), "2500");
    EXPECT_EQ(entry(connector->calls()[0].config, ConfigParam::IP_ADDRESS()), "10.0.0.3");
}

TEST(TavrelClientImplDiscovery, InterruptedScanIsLoggedOtherFailuresGoToTheExecutor) {
    auto engine = std::make_shared<ScriptedDiscovery>();
    engine->script = [](const std::shared_ptr<lang::Executor>&,
                        const discovery::InternalDiscoveryRequest::Ptr&) {
        throw lang::InterruptedException("sleep interrupted");
    };
    Facade f = facade({}, engine);
    LogCapture capture(TavrelClientImpl::LOGGER_NAME);
    auto pool = std::make_shared<InlineExecutor>();
    f.client->performDiscovery(pool, discoveryRequest(lang::Map::empty()),
                               std::make_shared<RecordingListener>());
    ASSERT_EQ(capture.entries().size(), 1u);
    EXPECT_EQ(capture.entries()[0].level, Level::SEVERE);
    EXPECT_EQ(capture.entries()[0].message, "Exception during discovery");
    EXPECT_EQ(capture.entries()[0].failure, "java.lang.InterruptedException: sleep interrupted");

    engine->script = [](const std::shared_ptr<lang::Executor>&,
                        const discovery::InternalDiscoveryRequest::Ptr&) {
        throw lang::IllegalStateException("broken");
    };
    EXPECT_THROW(f.client->performDiscovery(pool, discoveryRequest(lang::Map::empty()),
                                            std::make_shared<RecordingListener>()),
                 lang::IllegalStateException);
}

TEST(TavrelClientImplDiscovery, RefusalOfTheExecutorReachesTheCaller) {
    auto engine = std::make_shared<ScriptedDiscovery>();
    bool performed = false;
    engine->script = [&](const std::shared_ptr<lang::Executor>&,
                         const discovery::InternalDiscoveryRequest::Ptr&) { performed = true; };
    Facade f = facade({}, engine);
    auto pool = std::make_shared<InlineExecutor>();
    pool->refuse = true;
    EXPECT_THROW(f.client->performDiscovery(pool, discoveryRequest(lang::Map::empty()),
                                            std::make_shared<RecordingListener>()),
                 lang::RejectedExecutionException);
    EXPECT_FALSE(performed);
}

}  // namespace
}  // namespace tavrel::client::test
