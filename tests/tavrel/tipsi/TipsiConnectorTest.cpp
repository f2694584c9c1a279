#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/lang/Boxed.h"
#include "platform/lang/Cancellation.h"
#include "platform/lang/Collections.h"
#include "platform/lang/Exceptions.h"
#include "platform/logging/CaptureHandler.h"
#include "platform/selector/ChannelExceptions.h"
#include "platform/selector/IpAddress.h"
#include "support/tipsi/TipsiDeviceSimulator.h"
#include "tavrel/api/common/ConfigParam.h"
#include "tavrel/api/common/ParamValue.h"
#include "tavrel/api/common/ResponseStatus.h"
#include "tavrel/api/common/tipsi/TipsiParam.h"
#include "tavrel/api/common/tipsi/message/CommandHeader.h"
#include "tavrel/api/common/tipsi/message/ResponseHeader.h"
#include "tavrel/tipsi/TipsiConnector.h"
#include "tavrel/tipsi/TipsiConnectorProvider.h"
#include "tavrel/tipsi/current/CommandDispatcherFactory.h"
#include "tavrel/tipsi/current/CommandDispatcherImpl.h"

namespace tavrel::tipsi {
namespace {

using namespace std::chrono_literals;
namespace lang = platform::lang;
using api::common::ConfigParam;
using api::common::Param;
using api::common::ParamValue;
using api::common::ResponseStatus;
using api::common::tipsi::TipsiParam;
using api::common::tipsi::message::CommandHeader;
using api::common::tipsi::message::Message;
using api::common::tipsi::message::MessageHeader;
using api::common::tipsi::message::ResponseHeader;
using platform::logging::Level;
using support::tipsi::Answer;
using support::tipsi::Bytes;
using support::tipsi::HostCommand;
using support::tipsi::Outgoing;
using support::tipsi::TipsiDeviceSimulator;

const char* const CONNECTOR_LOGGER = "com.corvanta.tavrel.tipsi.TipsiConnector";
const char* const FAILURE_TEXT = "Exception during parameters retrieval";

std::shared_ptr<const TipsiParam> tipsiParam(Bytes data, std::int8_t cmd = 0x11) {
    return std::make_shared<TipsiParam>(std::make_shared<Message>(
        std::make_shared<CommandHeader>(false, MessageHeader::SourceOrDestination::COMPONENT(),
                                        true, cmd),
        lang::ByteArray::of(std::move(data))));
}

Bytes filled(std::size_t n, std::uint8_t seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(seed + i * 31);
    return b;
}

ParamValue::Ptr text(const std::string& value) {
    return std::make_shared<ParamValue>(lang::String::of(value), ResponseStatus::OK());
}

std::shared_ptr<const lang::Map> configFor(const std::string& ip,
                                           std::optional<std::int64_t> timeout = 3000) {
    lang::Map::Builder builder;
    builder.put(ConfigParam::IP_ADDRESS(), text(ip));
    if (timeout)
        builder.put(ConfigParam::TIPSI_TIMEOUT(),
                    std::make_shared<ParamValue>(lang::Long::of(*timeout), ResponseStatus::OK()));
    return builder.build();
}

// The device answers every command with its data reversed, in one or more packets.
std::vector<Outgoing> echoReversed(const HostCommand& c, std::size_t chunk = 507) {
    Answer a;
    a.flags = 0x40;
    a.commandOrLu = static_cast<std::uint8_t>(c.commandOrLu);
    a.data.assign(c.data.rbegin(), c.data.rend());
    a.chunk = chunk;
    return support::tipsi::answer(c, a);
}

ParamValue::Ptr valueOf(const api::client::ConnectorResult& result, const Param::Ptr& param) {
    return lang::cast<ParamValue>(result.getValue()->get(*param));
}

Bytes answerData(const ParamValue::Ptr& value) {
    auto message = value->getValueAs<Message>();
    return message ? message->getData()->bytes() : Bytes{};
}

class TipsiConnectorTest : public ::testing::Test {
  protected:
    // Host names of the tests resolve without DNS.
    TipsiConnector::Options options() {
        TipsiConnector::Options o;
        o.resolve = [](const std::string& host) {
            if (auto literal = platform::selector::IpAddress::parse(host)) return *literal;
            if (host == "printer.test") return *platform::selector::IpAddress::parse("127.0.94.20");
            throw platform::selector::UnknownHostException(host + ": Name or service not known");
        };
        return o;
    }

    api::client::ConnectorResult query(TipsiConnector& connector,
                                       const std::vector<Param::Ptr>& params,
                                       const std::shared_ptr<const lang::Map>& config) {
        auto result = connector.retrieveParameters(params, config);
        EXPECT_TRUE(result.has_value());
        EXPECT_TRUE(result->getConfig()->isEmpty());
        return *result;
    }
};

TEST_F(TipsiConnectorTest, AnswersInOneOrManyPacketsInAnyOrderWithRepeats) {
    TipsiDeviceSimulator device("127.0.94.1");
    struct Case {
        const char* name;
        std::size_t dataLength;
        std::function<std::vector<Outgoing>(std::vector<Outgoing>)> arrange;
    } cases[] = {
        {"one packet", 40, [](auto parts) { return parts; }},
        {"in order", 1500, [](auto parts) { return parts; }},
        {"reversed", 1500, [](auto parts) { return std::vector(parts.rbegin(), parts.rend()); }},
        {"repeated", 1500,
         [](auto parts) {
             return std::vector<Outgoing>{parts[1], parts[0], parts[1],
                                          parts[0], parts[2], parts[2]};
         }},
        {"late", 700,
         [](auto parts) {
             parts[0].at = 50ms;
             return parts;
         }},
    };
    TipsiConnector connector(options());
    for (const auto& c : cases) {
        device.setHandler(
            [&](const HostCommand& command) { return c.arrange(echoReversed(command, 507)); });
        auto param = tipsiParam(filled(c.dataLength, 3));
        auto result = query(connector, {param}, configFor("127.0.94.1"));
        auto value = valueOf(result, param);
        ASSERT_NE(value, nullptr) << c.name;
        EXPECT_EQ(value->getStatus(), ResponseStatus::OK()) << c.name;
        Bytes expected = filled(c.dataLength, 3);
        std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(answerData(value), expected) << c.name;
        auto header = value->getValueAs<Message>()->getHeaderAs<ResponseHeader>();
        ASSERT_NE(header, nullptr);
        EXPECT_EQ(header->getCommandOrLu(), 0x11);
        EXPECT_EQ(header->getSource(), MessageHeader::SourceOrDestination::COMPONENT());
    }
}

TEST_F(TipsiConnectorTest, WrongSourcesAndLossesRunIntoTheTimeOut) {
    TipsiDeviceSimulator device("127.0.94.2");
    TipsiDeviceSimulator other("127.0.94.3");
    struct Case {
        const char* name;
        std::function<std::vector<Outgoing>(const HostCommand&)> answer;
    } cases[] = {
        {"silent", [](const HostCommand&) { return std::vector<Outgoing>{}; }},
        {"first packet lost",
         [](const HostCommand& c) {
             auto parts = echoReversed(c, 100);
             parts.erase(parts.begin());
             return parts;
         }},
        {"from port 9301",
         [](const HostCommand& c) {
             auto parts = echoReversed(c);
             for (auto& p : parts) p.fromPort = 9301;
             return parts;
         }},
        {"from another address",
         [&](const HostCommand& c) {
             auto parts = echoReversed(c);
             for (auto& p : parts) p.to = c.source;
             other.send(parts);
             return std::vector<Outgoing>{};
         }},
        {"another transaction id",
         [](const HostCommand& c) {
             Answer a;
             a.data = {1};
             a.transactionId = c.transactionId + 1;
             return support::tipsi::answer(c, a);
         }},
        {"printer 2",
         [](const HostCommand& c) {
             Answer a;
             a.data = {1};
             a.printerDigit = '2';
             return support::tipsi::answer(c, a);
         }},
        {"a host command instead of an answer",
         [](const HostCommand& c) {
             Outgoing out;
             out.bytes = c.datagrams[0];
             return std::vector<Outgoing>{out};
         }},
    };
    TipsiConnector connector(options());
    for (const auto& c : cases) {
        device.setHandler(c.answer);
        auto param = tipsiParam({1, 2, 3});
        const auto started = std::chrono::steady_clock::now();
        auto result = query(connector, {param}, configFor("127.0.94.2", 150));
        const auto took = std::chrono::steady_clock::now() - started;
        auto value = valueOf(result, param);
        ASSERT_NE(value, nullptr) << c.name;
        EXPECT_EQ(value->getStatus(), ResponseStatus::ERROR()) << c.name;
        EXPECT_EQ(value->getValue(), nullptr) << c.name;
        EXPECT_GE(took, 150ms) << c.name;
    }
    EXPECT_TRUE(other.waitForAcknowledgements(1)) << "answers are acknowledged wherever from";
}

TEST_F(TipsiConnectorTest, MalformedDatagramsDoNotStopTheAnswer) {
    TipsiDeviceSimulator device("127.0.94.4");
    platform::logging::LogCapture log("com.corvanta.tavrel.tipsi.current.CommandDispatcherImpl");
    device.setHandler([](const HostCommand& c) {
        std::vector<Outgoing> out;
        for (Bytes garbage : {Bytes{}, Bytes{0x02}, Bytes{0x01, 0x09, 0x40, 0x31},
                              Bytes{0x01, 0x01, 0x40, 0x31, 0, 1, 0, 0, 0, 0, 0, 0, 0xA5, 0xFF},
                              Bytes(3000, 0x01)}) {
            Outgoing o;
            o.bytes = garbage;
            out.push_back(o);
        }
        for (auto& part : echoReversed(c)) out.push_back(part);
        return out;
    });
    TipsiConnector connector(options());
    auto param = tipsiParam({4, 5});
    auto result = query(connector, {param}, configFor("127.0.94.4"));
    EXPECT_EQ(answerData(valueOf(result, param)), (Bytes{5, 4}));
    EXPECT_TRUE(log.contains(Level::SEVERE, "Invalid encapsulation packet header byte."));
    EXPECT_TRUE(log.contains(Level::SEVERE, "Illegal operation code 9"));
}

TEST_F(TipsiConnectorTest, EveryParameterWaitsItsOwnTimeOut) {
    TipsiDeviceSimulator device("127.0.94.5");
    TipsiConnector connector(options());
    auto first = tipsiParam({1});
    auto second = tipsiParam({2});
    const auto started = std::chrono::steady_clock::now();
    auto result = query(connector, {first, second}, configFor("127.0.94.5", 200));
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(valueOf(result, first)->getStatus(), ResponseStatus::ERROR());
    EXPECT_EQ(valueOf(result, second)->getStatus(), ResponseStatus::ERROR());
    EXPECT_GE(took, 400ms);
    EXPECT_LT(took, 5s);
    EXPECT_EQ(device.commands().size(), 2u) << "one command each, never repeated";
}

TEST_F(TipsiConnectorTest, DefaultTimeOutAppliesWithoutTheSetting) {
    TipsiDeviceSimulator device("127.0.94.6");
    auto o = options();
    o.defaultTimeout = 100;
    TipsiConnector connector(o);
    auto param = tipsiParam({1});
    const auto started = std::chrono::steady_clock::now();
    auto result = query(connector, {param}, configFor("127.0.94.6", std::nullopt));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 100ms);
    EXPECT_EQ(valueOf(result, param)->getStatus(), ResponseStatus::ERROR());
}

TEST_F(TipsiConnectorTest, CancellationWakesAWaitingParameter) {
    TipsiDeviceSimulator device("127.0.94.7");
    TipsiConnector connector(options());
    // 0 is no time limit, the largest value a limit beyond any clock: both end on cancellation.
    for (std::int64_t timeout :
         {std::int64_t{0}, std::numeric_limits<std::int64_t>::max(), std::int64_t{60000}}) {
        platform::logging::LogCapture log(CONNECTOR_LOGGER);
        std::stop_source task;
        std::thread canceller([&] {
            std::this_thread::sleep_for(100ms);
            task.request_stop();
        });
        auto param = tipsiParam({1});
        const auto started = std::chrono::steady_clock::now();
        std::optional<api::client::ConnectorResult> result;
        {
            lang::CancellationScope scope(task.get_token());
            result = connector.retrieveParameters({param}, configFor("127.0.94.7", timeout));
        }
        canceller.join();
        EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << timeout;
        EXPECT_EQ(valueOf(*result, param)->getStatus(), ResponseStatus::ERROR());
        ASSERT_EQ(log.entries().size(), 1u);
        EXPECT_EQ(log.entries()[0].level, Level::SEVERE);
        EXPECT_EQ(log.entries()[0].message, FAILURE_TEXT);
        EXPECT_EQ(log.entries()[0].failure, "java.lang.InterruptedException");
    }
}

TEST_F(TipsiConnectorTest, LargestTimeOutStillGetsItsAnswer) {
    TipsiDeviceSimulator device("127.0.94.8");
    device.setHandler([](const HostCommand& c) { return echoReversed(c); });
    TipsiConnector connector(options());
    auto param = tipsiParam({1, 2});
    auto result = query(connector, {param},
                        configFor("127.0.94.8", std::numeric_limits<std::int64_t>::max()));
    EXPECT_EQ(answerData(valueOf(result, param)), (Bytes{2, 1}));
}

TEST_F(TipsiConnectorTest, FailuresGiveTheErrorValueAtOnce) {
    platform::logging::LogCapture log(CONNECTOR_LOGGER);
    TipsiConnector connector(options());
    struct Case {
        const char* name;
        std::shared_ptr<const lang::Map> config;
        std::string failure;
    } cases[] = {
        {"unknown host", lang::Map::of({{ConfigParam::HOSTNAME(), text("nowhere.test")}}),
         "java.net.UnknownHostException: nowhere.test: Name or service not known"},
        {"negative time-out", configFor("127.0.94.9", -1),
         "java.lang.IllegalArgumentException: timeout value is negative"},
    };
    for (const auto& c : cases) {
        log.clear();
        auto param = tipsiParam({1});
        const auto started = std::chrono::steady_clock::now();
        auto result = query(connector, {param}, c.config);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 1s) << c.name;
        EXPECT_EQ(valueOf(result, param)->getStatus(), ResponseStatus::ERROR()) << c.name;
        ASSERT_EQ(log.entries().size(), 1u) << c.name;
        EXPECT_EQ(log.entries()[0].message, FAILURE_TEXT);
        EXPECT_EQ(log.entries()[0].failure, c.failure);
    }
    // A key that is no message, or a header that cannot be split.
    log.clear();
    auto response = std::make_shared<TipsiParam>(std::make_shared<Message>(
        std::make_shared<MessageHeader>(1), lang::ByteArray::of(Bytes{1})));
    auto result = query(connector, {response}, configFor("127.0.94.9", 100));
    EXPECT_EQ(valueOf(result, response)->getStatus(), ResponseStatus::ERROR());
    EXPECT_EQ(log.entries().at(0).failure,
              "java.lang.IllegalArgumentException: Not supported message type.");
}

TEST_F(TipsiConnectorTest, SettingsOfTheWrongTypeFailTheWholeCall) {
    TipsiConnector connector(options());
    auto wrongTimeout =
        lang::Map::of({{ConfigParam::TIPSI_TIMEOUT(),
                        std::make_shared<ParamValue>(lang::Integer::of(5), ResponseStatus::OK())}});
    EXPECT_THROW(connector.retrieveParameters({tipsiParam({1})}, wrongTimeout),
                 lang::ClassCastException);
    auto wrongAddress =
        lang::Map::of({{ConfigParam::IP_ADDRESS(),
                        std::make_shared<ParamValue>(lang::Long::of(5), ResponseStatus::OK())}});
    EXPECT_THROW(connector.retrieveParameters({tipsiParam({1})}, wrongAddress),
                 lang::ClassCastException);
}

TEST_F(TipsiConnectorTest, HostNamesAndTheLoopbackDefault) {
    TipsiDeviceSimulator named("127.0.94.20");
    named.setHandler([](const HostCommand& c) { return echoReversed(c); });
    TipsiConnector connector(options());
    auto param = tipsiParam({1, 2, 3});
    auto result =
        query(connector, {param}, lang::Map::of({{ConfigParam::HOSTNAME(), text("printer.test")}}));
    EXPECT_EQ(answerData(valueOf(result, param)), (Bytes{3, 2, 1}));

    // Neither address nor name: the local loopback address.
    std::unique_ptr<TipsiDeviceSimulator> local;
    try {
        local = std::make_unique<TipsiDeviceSimulator>("127.0.0.1");
    } catch (const std::runtime_error& e) {
        GTEST_SKIP() << "127.0.0.1:9300 is taken here: " << e.what();
    }
    local->setHandler([](const HostCommand& c) { return echoReversed(c); });
    auto config =
        lang::Map::of({{ConfigParam::TIPSI_TIMEOUT(),
                        std::make_shared<ParamValue>(lang::Long::of(3000), ResponseStatus::OK())}});
    result = query(connector, {param}, config);
    EXPECT_EQ(answerData(valueOf(result, param)), (Bytes{3, 2, 1}));
}

TEST_F(TipsiConnectorTest, ConcurrentCommandsEachGetTheirOwnAnswer) {
    TipsiDeviceSimulator device("127.0.94.10");
    device.setHandler([](const HostCommand& c) {
        auto parts = echoReversed(c, 5);
        std::reverse(parts.begin(), parts.end());
        return parts;
    });
    TipsiConnector connector(options());
    constexpr int THREADS = 8;
    constexpr int COMMANDS = 15;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < COMMANDS; ++i) {
                auto data = filled(12, static_cast<std::uint8_t>(t * COMMANDS + i));
                auto param = tipsiParam(data);
                auto result = connector.retrieveParameters({param}, configFor("127.0.94.10"));
                Bytes expected(data.rbegin(), data.rend());
                if (!result || answerData(valueOf(*result, param)) != expected) ++wrong;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    // Consecutive ids: the commands' transaction ids are all distinct.
    std::set<std::int32_t> ids;
    for (const auto& c : device.commands()) ids.insert(c.transactionId);
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(THREADS * COMMANDS));
}

// Counts the dispatchers made and keeps the latest, so tests can break it.
struct DispatcherSpy {
    std::mutex mutex;
    std::vector<std::shared_ptr<current::CommandDispatcher>> made;
    TipsiConnector::DispatcherFactory factory() {
        return [this](std::shared_ptr<current::MessageReceiver> receiver) {
            auto dispatcher = current::CommandDispatcherFactory::get(std::move(receiver));
            std::lock_guard lock(mutex);
            made.push_back(dispatcher);
            return dispatcher;
        };
    }
    std::size_t count() {
        std::lock_guard lock(mutex);
        return made.size();
    }
    std::shared_ptr<current::CommandDispatcher> at(std::size_t i) {
        std::lock_guard lock(mutex);
        return made.at(i);
    }
};

TEST_F(TipsiConnectorTest, ADeadThreadOrClosedSocketGetsANewDispatcher) {
    TipsiDeviceSimulator device("127.0.94.11");
    device.setHandler([](const HostCommand& c) { return echoReversed(c); });
    DispatcherSpy spy;
    auto o = options();
    o.makeDispatcher = spy.factory();
    TipsiConnector connector(o);
    auto param = tipsiParam({1, 2});
    ASSERT_EQ(spy.count(), 1u);

    // The selector thread ends on its own (here: stopped behind the connector's back).
    spy.at(0)->shutdown();
    auto result = query(connector, {param}, configFor("127.0.94.11"));
    EXPECT_EQ(answerData(valueOf(result, param)), (Bytes{2, 1}));
    ASSERT_EQ(spy.count(), 2u);
    auto old = std::dynamic_pointer_cast<current::CommandDispatcherImpl>(spy.at(0));
    EXPECT_THROW(old->localAddress(), platform::selector::ClosedChannelException)
        << "the old socket is closed once its thread has ended";

    // The socket is closed under a running thread.
    spy.at(1)->closeChannel();
    result = query(connector, {param}, configFor("127.0.94.11"));
    EXPECT_EQ(answerData(valueOf(result, param)), (Bytes{2, 1}));
    EXPECT_EQ(spy.count(), 3u);
    EXPECT_FALSE(spy.at(1)->isOperational());
}

// A dispatcher that looks fine until it is used.
class ClosingDispatcher final : public current::CommandDispatcher {
  public:
    void shutdown() override { ++shutdowns; }
    current::DispatchedCommand dispatchCommand(const current::address::NpapTipsiInetAddress&,
                                               const Message&, std::int64_t) override {
        throw platform::selector::ClosedChannelException();
    }
    bool isOperational() const override { return true; }
    void closeChannel() override { ++closes; }
    int shutdowns = 0;
    int closes = 0;
};

TEST_F(TipsiConnectorTest, AClosedChannelFoundWhileDispatchingIsReplacedAndLogged) {
    TipsiDeviceSimulator device("127.0.94.12");
    device.setHandler([](const HostCommand& c) { return echoReversed(c); });
    platform::logging::LogCapture log(CONNECTOR_LOGGER);
    auto closing = std::make_shared<ClosingDispatcher>();
    int made = 0;
    auto o = options();
    o.makeDispatcher = [&](std::shared_ptr<current::MessageReceiver> receiver)
        -> std::shared_ptr<current::CommandDispatcher> {
        if (made++ == 0) return closing;
        return current::CommandDispatcherFactory::get(std::move(receiver));
    };
    TipsiConnector connector(o);
    auto param = tipsiParam({7});
    auto result = query(connector, {param}, configFor("127.0.94.12"));
    EXPECT_EQ(valueOf(result, param)->getStatus(), ResponseStatus::ERROR());
    EXPECT_EQ(made, 2);
    EXPECT_EQ(closing->shutdowns, 1);
    EXPECT_EQ(closing->closes, 1);
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].message, FAILURE_TEXT);
    EXPECT_EQ(log.entries()[0].failure, "java.nio.channels.ClosedChannelException");
    result = query(connector, {param}, configFor("127.0.94.12"));
    EXPECT_EQ(answerData(valueOf(result, param)), (Bytes{7}));
}

TEST_F(TipsiConnectorTest, AfterShutdownCommandsGetTheErrorValue) {
    TipsiDeviceSimulator device("127.0.94.13");
    device.setHandler([](const HostCommand& c) { return echoReversed(c); });
    platform::logging::LogCapture log(CONNECTOR_LOGGER);
    DispatcherSpy spy;
    auto o = options();
    o.makeDispatcher = spy.factory();
    TipsiConnector connector(o);
    connector.shutdown();
    auto param = tipsiParam({1});
    auto result = query(connector, {param}, configFor("127.0.94.13"));
    EXPECT_EQ(valueOf(result, param)->getStatus(), ResponseStatus::ERROR());
    EXPECT_EQ(spy.count(), 1u) << "no new dispatcher after shutdown";
    EXPECT_TRUE(log.contains(Level::SEVERE, FAILURE_TEXT));
    EXPECT_TRUE(device.commands().empty());
}

TEST_F(TipsiConnectorTest, SupportsOnlyTipsiParameters) {
    TipsiConnector connector(options());
    auto a = tipsiParam({1});
    auto sameAsA = tipsiParam({1});
    auto b = tipsiParam({2});
    auto supported = connector.getSupported({a, ConfigParam::IP_ADDRESS(), sameAsA, b});
    ASSERT_EQ(supported.size(), 2u);
    EXPECT_EQ(supported[0], a);
    EXPECT_EQ(supported[1], b);
}

TEST(TipsiConnectorProvider, MakesOneNewConnectorPerCall) {
    TipsiConnectorProvider provider;
    auto first = provider.getConnectors();
    auto second = provider.getConnectors();
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(first[0], second[0]);
    EXPECT_NE(std::dynamic_pointer_cast<TipsiConnector>(first[0]), nullptr);
    first[0]->shutdown();
    second[0]->shutdown();
}

TEST(TipsiConnectorDefaults, AreTheProtocolsValues) {
    EXPECT_EQ(TipsiConnector::DEFAULT_TIMEOUT, 15000);
    EXPECT_EQ(TipsiConnector::Options{}.defaultTimeout, 15000);
    EXPECT_EQ(current::address::NpapTipsiInetAddress::PORT, 9300);
}

}  // namespace
}  // namespace tavrel::tipsi
