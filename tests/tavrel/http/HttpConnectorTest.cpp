// The HTTP connector against the scripted device server: how parameters become requests,
// how answers become values, and every failure that gives a parameter its error value.
#include "tavrel/http/HttpConnector.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "platform/lang/Boxed.h"
#include "platform/logging/CaptureHandler.h"
#include "support/http/Compression.h"
#include "support/http/TestCertificates.h"
#include "support/http/TestHttpServer.h"
#include "tavrel/api/common/ConfigParam.h"
#include "tavrel/api/common/http/HttpParam.h"
#include "tavrel/http/HttpConnectorProvider.h"

namespace tavrel::http {
namespace {

using namespace std::chrono_literals;
using api::common::ConfigParam;
using api::common::Param;
using api::common::ParamValue;
using api::common::ResponseStatus;
using api::common::http::HttpParam;
using api::common::http::HttpRequest;
using api::common::http::HttpResponse;
using platform::lang::ByteArray;
using platform::lang::Map;
using platform::lang::String;
using platform::logging::Level;
using platform::logging::LogCapture;
using support::http::RecordedRequest;
using support::http::Reply;
using support::http::TestHttpServer;

constexpr const char* FAILED = "SEVERE: Exception retrieving value for parameter";

std::shared_ptr<const Map> deviceConfig(std::optional<std::string> ip,
                                        std::optional<std::string> hostname = std::nullopt) {
    Map::Builder config;
    if (ip) {
        config.put(ConfigParam::IP_ADDRESS(),
                   std::make_shared<ParamValue>(String::of(*ip), ResponseStatus::OK()));
    }
    if (hostname) {
        config.put(ConfigParam::HOSTNAME(),
                   std::make_shared<ParamValue>(String::of(*hostname), ResponseStatus::OK()));
    }
    config.put(ConfigParam::SNMP_COMMUNITY(),
               std::make_shared<ParamValue>(String::of("public"), ResponseStatus::OK()));
    return config.build();
}

HttpRequest::Headers headers(std::initializer_list<std::pair<std::string, std::string>> entries) {
    Map::Builder map;
    for (const auto& [name, value] : entries) map.put(String::of(name), String::of(value));
    return map.build();
}

Param::Ptr param(HttpRequest::Ptr request) {
    return std::make_shared<HttpParam>(std::move(request));
}

HttpRequest::Ptr withMethod(std::optional<std::string> method, std::string path = "/") {
    return HttpRequest::restore(std::move(method), std::move(path), ByteArray::of("body"),
                                "text/plain", nullptr);
}

class HttpConnectorTest : public testing::Test {
  protected:
    HttpConnector::Settings settingsFor(const TestHttpServer& server) {
        HttpConnector::Settings settings;
        settings.port = server.port();
        settings.timeout = 400ms;
        settings.connectTimeout = 400ms;
        return settings;
    }

    // The values of one call, in the parameters' order.
    std::vector<ParamValue::Ptr> retrieve(
        HttpConnector& connector, const std::vector<Param::Ptr>& params,
        std::shared_ptr<const Map> config = deviceConfig("127.0.0.1")) {
        const auto result = connector.retrieveParameters(params, config);
        EXPECT_TRUE(result);
        EXPECT_EQ(result->getConfig(), config);  // the connector adds nothing
        std::vector<ParamValue::Ptr> values;
        for (const Param::Ptr& p : params) {
            values.push_back(platform::lang::cast<ParamValue>(result->getValue()->get(*p)));
        }
        return values;
    }

    static std::shared_ptr<const HttpResponse> answer(const ParamValue::Ptr& value) {
        EXPECT_EQ(value->getStatus(), ResponseStatus::OK());
        return value->getValueAs<HttpResponse>();
    }

    static void expectError(const ParamValue::Ptr& value) {
        EXPECT_EQ(value->getStatus(), ResponseStatus::ERROR());
        EXPECT_EQ(value->getValue(), nullptr);
    }

    static std::string body(const std::shared_ptr<const HttpResponse>& response) {
        return std::string(response->getContent()->asChars());
    }

    LogCapture log_{HttpConnector::LOGGER_NAME};
};

TEST_F(HttpConnectorTest, SendsEachRequestAsAskedAndTranslatesTheAnswer) {
    TestHttpServer server([](const RecordedRequest& request) {
        return Reply::of(200, "seen " + request.method,
                         {{"Content-Type", "text/html; charset=UTF-8"},
                          {"Server", "printer"},
                          {"server", "again"},
                          {"X-Latin", "caf\xe9"}});
    });
    HttpConnector connector(settingsFor(server));
    const auto content = ByteArray::of("<get/>");
    const std::vector<Param::Ptr> params{
        param(HttpRequest::get("/status?x=1", headers({{"Accept-Language", "de"}}))),
        param(HttpRequest::post("/form", content, "application/xml")),
        param(HttpRequest::put("/cfg", ByteArray::of("v=1"), std::nullopt,
                               headers({{"X-Token", "t"}}))),
    };
    const auto values = retrieve(connector, params);

    const auto first = answer(values[0]);
    EXPECT_EQ(first->getStatus(), 200);
    EXPECT_EQ(body(first), "seen GET");
    EXPECT_EQ(first->getMediaType(), "text/html; charset=UTF-8");
    const auto& answerHeaders = *first->getHeaders();
    EXPECT_EQ(answerHeaders.size(), 5u);
    EXPECT_EQ(answerHeaders.get(String("Server"))->toString(), "printer");
    EXPECT_EQ(answerHeaders.get(String("server"))->toString(), "again");
    EXPECT_EQ(answerHeaders.get(String("X-Latin"))->toString(), "caf\xc3\xa9");
    EXPECT_EQ(answerHeaders.get(String("Content-Length"))->toString(), "8");

    const auto sent = server.requests();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[0].target, "/status?x=1");
    EXPECT_EQ(*sent[0].header("Accept-Language"), "de");
    EXPECT_EQ(*sent[0].header("Host"), "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(sent[1].method, "POST");
    EXPECT_EQ(sent[1].body, "<get/>");
    EXPECT_EQ(*sent[1].header("Content-Type"), "application/xml");
    EXPECT_EQ(sent[2].method, "PUT");
    EXPECT_EQ(sent[2].body, "v=1");
    EXPECT_EQ(sent[2].header("Content-Type"), nullptr);
    EXPECT_EQ(*sent[2].header("X-Token"), "t");
    for (const auto& request : sent) EXPECT_EQ(request.connection, 1u);
    EXPECT_TRUE(log_.lines().empty());
}

TEST_F(HttpConnectorTest, MethodsAreMatchedIgnoringCaseAndOthersFailAlone) {
    TestHttpServer server(
        [](const RecordedRequest& request) { return Reply::of(200, request.method); });
    HttpConnector connector(settingsFor(server));
    struct Case {
        std::optional<std::string> method;
        const char* sent;  // nullptr: error value
        const char* failure;
    } cases[] = {
        {"get", "GET", nullptr},
        {"Get", "GET", nullptr},
        {"GET", "GET", nullptr},
        {"post", "POST", nullptr},
        {"pUt", "PUT", nullptr},
        {"delete", nullptr, "java.lang.RuntimeException: Unsupported request type: delete"},
        {"HEAD", nullptr, "java.lang.RuntimeException: Unsupported request type: HEAD"},
        {std::nullopt, nullptr, "java.lang.RuntimeException: Unsupported request type: null"},
    };
    std::vector<Param::Ptr> params;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        params.push_back(param(withMethod(cases[i].method, "/" + std::to_string(i))));
    }
    const auto values = retrieve(connector, params);
    std::vector<std::string> failures;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        if (cases[i].sent) {
            EXPECT_EQ(body(answer(values[i])), cases[i].sent);
        } else {
            expectError(values[i]);
            failures.push_back(cases[i].failure);
        }
    }
    std::vector<std::string> logged;
    for (const auto& entry : log_.entries()) {
        EXPECT_EQ(entry.level, Level::SEVERE);
        EXPECT_EQ(entry.message, "Exception retrieving value for parameter");
        logged.push_back(entry.failure.value_or(""));
    }
    EXPECT_EQ(logged, failures);
    EXPECT_EQ(server.requestCount(), 5u);
}

TEST_F(HttpConnectorTest, AnswersBecomeValuesWhateverTheirStatus) {
    TestHttpServer server(TestHttpServer::routes({
        {"/missing", Reply::of(404, "no such page")},
        {"/broken", Reply::of(500, "oops")},
        {"/empty", Reply::of(200, "")},
        {"/nocontent", Reply::of(204)},
        {"/cookies", Reply::of(200, "x", {{"Set-Cookie", "a=1"}, {"Set-Cookie", "b=2"}})},
        {"/gzip",
         Reply::of(200, support::http::gzip("compressed page"), {{"Content-Encoding", "gzip"}})},
        {"/untyped", Reply::of(200, "plain")},
    }));
    HttpConnector connector(settingsFor(server));
    std::vector<Param::Ptr> params;
    for (const char* path :
         {"/missing", "/broken", "/empty", "/nocontent", "/cookies", "/gzip", "/untyped"}) {
        params.push_back(param(HttpRequest::get(path)));
    }
    const auto values = retrieve(connector, params);
    EXPECT_EQ(answer(values[0])->getStatus(), 404);
    EXPECT_EQ(body(answer(values[0])), "no such page");
    EXPECT_EQ(answer(values[1])->getStatus(), 500);
    EXPECT_EQ(body(answer(values[2])), "");
    expectError(values[3]);
    expectError(values[4]);
    const auto decoded = answer(values[5]);
    EXPECT_EQ(body(decoded), "compressed page");
    EXPECT_EQ(decoded->getHeaders()->get(String("Content-Encoding")), nullptr);
    EXPECT_EQ(answer(values[6])->getMediaType(), std::nullopt);
    EXPECT_EQ(log_.lines(), (std::vector<std::string>{FAILED, FAILED}));
    EXPECT_EQ(log_.entries()[0].failure,
              "java.lang.IllegalArgumentException: The answer has no body");
    EXPECT_EQ(log_.entries()[1].failure,
              "java.lang.IllegalStateException: Duplicate header Set-Cookie");
}

TEST_F(HttpConnectorTest, ContentTypeHeaderWinsOverTheMediaType) {
    TestHttpServer server([](const RecordedRequest&) { return Reply::of(200, "ok"); });
    HttpConnector connector(settingsFor(server));
    const auto mine = headers({{"Content-Type", "application/x-mine"}});
    retrieve(connector, {param(HttpRequest::post("/p", ByteArray::of("a"), "text/plain", mine)),
                         param(HttpRequest::put("/q", ByteArray::of("b"), "text/plain", mine))});
    for (const auto& sent : server.requests()) {
        EXPECT_EQ(sent.headerCount("Content-Type"), 1u);
        EXPECT_EQ(*sent.header("Content-Type"), "application/x-mine");
    }
}

TEST_F(HttpConnectorTest, RequestsThatWouldLeaveTheDeviceOrBreakFramingAreNotSent) {
    TestHttpServer server([](const RecordedRequest&) { return Reply::of(200, "ok"); });
    HttpConnector connector(settingsFor(server));
    const std::vector<Param::Ptr> params{
        param(HttpRequest::get("http://127.0.0.2/elsewhere")),
        param(HttpRequest::get("//127.0.0.2/elsewhere")),
        param(HttpRequest::get("/with space")),
        param(HttpRequest::get("/", headers({{"X-Evil", "a\r\nInjected: 1"}}))),
        param(HttpRequest::get("/", headers({{"Bad\nName", "v"}}))),
        param(HttpRequest::get("/", headers({{"X-Nul", std::string("a\0b", 3)}}))),
        param(HttpRequest::post("/", ByteArray::of("x"), "text/plain\r\nX-Evil: 1")),
        param(HttpRequest::post("/", nullptr, "text/plain")),
        param(HttpRequest::restore("PUT", std::nullopt, ByteArray::of("x"), std::nullopt, nullptr)),
        param(nullptr),
    };
    const auto values = retrieve(connector, params);
    for (const auto& value : values) expectError(value);
    EXPECT_EQ(log_.lines(), std::vector<std::string>(params.size(), FAILED));
    EXPECT_EQ(server.connectionsAccepted(), 0u);
}

TEST_F(HttpConnectorTest, DeviceAddressRules) {
    TestHttpServer server([](const RecordedRequest&) { return Reply::of(200, "here"); });
    HttpConnector connector(settingsFor(server));
    const std::vector<Param::Ptr> params{param(HttpRequest::get("/"))};

    // IP_ADDRESS wins over HOSTNAME; HOSTNAME alone is used as it is.
    EXPECT_EQ(body(answer(retrieve(connector, params,
                                   deviceConfig("127.0.0.1", "unresolvable.invalid"))[0])),
              "here");
    EXPECT_EQ(body(answer(retrieve(connector, params, deviceConfig(std::nullopt, "localhost"))[0])),
              "here");
    EXPECT_EQ(*server.requests().back().header("Host"),
              "localhost:" + std::to_string(server.port()));

    for (const auto& config :
         {deviceConfig(std::nullopt), deviceConfig("127.0.0.1 "), deviceConfig("a b"),
          deviceConfig("127.0.0.1/x"), deviceConfig("user@127.0.0.1"), deviceConfig(""),
          std::shared_ptr<const Map>()}) {
        EXPECT_THROW(connector.retrieveParameters(params, config),
                     platform::lang::IllegalArgumentException);
    }
    EXPECT_EQ(server.requestCount(), 2u);
    EXPECT_TRUE(log_.lines().empty());
}

TEST_F(HttpConnectorTest, SilentAndUnreachableDevicesGiveErrorValues) {
    TestHttpServer server(
        TestHttpServer::routes({{"/silent", Reply::silence()}, {"/fine", Reply::of(200, "fine")}}));
    HttpConnector connector(settingsFor(server));
    const auto values =
        retrieve(connector, {param(HttpRequest::get("/silent")), param(HttpRequest::get("/fine"))});
    expectError(values[0]);
    EXPECT_EQ(body(answer(values[1])), "fine");
    ASSERT_EQ(log_.entries().size(), 1u);
    EXPECT_EQ(log_.entries()[0].failure, "java.net.SocketTimeoutException: Read timed out");

    log_.clear();
    support::http::UnansweredListener unanswered;
    HttpConnector::Settings settings = settingsFor(server);
    settings.port = unanswered.port();
    HttpConnector toNowhere(settings);
    expectError(retrieve(toNowhere, {param(HttpRequest::get("/"))})[0]);
    ASSERT_EQ(log_.entries().size(), 1u);
    EXPECT_EQ(log_.entries()[0].failure, "java.net.SocketTimeoutException: Connect to 127.0.0.1:" +
                                             std::to_string(unanswered.port()) + " timed out");
}

TEST_F(HttpConnectorTest, RedirectsAreFollowedForEveryMethodAndIntoHttps) {
    const auto selfSigned = support::http::TestCertificates::selfSigned({"DNS:printer.invalid"});
    TestHttpServer secure(
        [](const RecordedRequest& request) {
            return Reply::of(
                200, "secure " + request.method + " " + request.target + " " + request.body);
        },
        {.tls = &selfSigned});
    TestHttpServer server([&](const RecordedRequest& request) {
        if (request.target == "/to-https") return Reply::redirect(302, secure.url("/login"));
        if (request.target == "/found") return Reply::redirect(302, secure.url("/after-302"));
        if (request.target == "/see-other") return Reply::redirect(303, secure.url("/after-303"));
        if (request.target == "/temporary") return Reply::redirect(307, secure.url("/after-307"));
        return Reply::redirect(308, secure.url("/never"));
    });
    HttpConnector connector(settingsFor(server));
    const auto values = retrieve(
        connector, {param(HttpRequest::get("/to-https")),
                    param(HttpRequest::post("/found", ByteArray::of("f"), "text/plain")),
                    param(HttpRequest::post("/see-other", ByteArray::of("s"), "text/plain")),
                    param(HttpRequest::put("/temporary", ByteArray::of("t"), "text/plain")),
                    param(HttpRequest::get("/permanent"))});
    EXPECT_EQ(body(answer(values[0])), "secure GET /login ");
    EXPECT_EQ(body(answer(values[1])), "secure GET /after-302 ");
    EXPECT_EQ(body(answer(values[2])), "secure GET /after-303 ");
    EXPECT_EQ(body(answer(values[3])), "secure PUT /after-307 t");
    EXPECT_EQ(answer(values[4])->getStatus(), 308);
    EXPECT_EQ(secure.requestCount(), 4u);
}

TEST_F(HttpConnectorTest, EndlessRedirectsFail) {
    TestHttpServer server([](const RecordedRequest& request) {
        const int hop = std::stoi(request.target.substr(1));
        return Reply::redirect(302, "/" + std::to_string(hop + 1));
    });
    HttpConnector connector(settingsFor(server));
    expectError(retrieve(connector, {param(HttpRequest::get("/0"))})[0]);
    EXPECT_EQ(server.requestCount(), 51u);
    EXPECT_EQ(log_.entries().at(0).failure,
              "java.net.ProtocolException: Maximum redirects (50) exceeded");
}

TEST_F(HttpConnectorTest, BodiesOverThirtyTwoMebibytesAreRefused) {
    const std::string limit(32u << 20, 'x');
    TestHttpServer server(TestHttpServer::routes(
        {{"/limit", Reply::of(200, limit)}, {"/over", Reply::of(200, limit + "y")}}));
    HttpConnector connector(settingsFor(server));
    const auto values =
        retrieve(connector, {param(HttpRequest::get("/limit")), param(HttpRequest::get("/over"))});
    EXPECT_EQ(answer(values[0])->getContent()->bytes().size(), limit.size());
    expectError(values[1]);
    EXPECT_EQ(log_.entries().at(0).failure,
              "java.net.ProtocolException: Response body exceeds 33554432 bytes");
}

TEST_F(HttpConnectorTest, ConcurrentQueriesShareTwoConnectionsPerDevice) {
    std::atomic<int> inFlight{0};
    std::atomic<int> peak{0};
    TestHttpServer server([&](const RecordedRequest&) {
        const int now = ++inFlight;
        for (int seen = peak.load(); now > seen && !peak.compare_exchange_weak(seen, now);) {
        }
        std::this_thread::sleep_for(100ms);
        --inFlight;
        return Reply::of(200, "ok");
    });
    HttpConnector::Settings settings = settingsFor(server);
    settings.timeout = 2s;
    HttpConnector connector(settings);
    std::vector<std::future<std::vector<ParamValue::Ptr>>> queries;
    for (int i = 0; i < 4; ++i) {
        queries.push_back(std::async(std::launch::async, [&] {
            return retrieve(connector,
                            {param(HttpRequest::get("/a")), param(HttpRequest::get("/b"))});
        }));
    }
    for (auto& query : queries) {
        for (const auto& value : query.get()) EXPECT_EQ(body(answer(value)), "ok");
    }
    EXPECT_EQ(peak.load(), 2);
    EXPECT_LE(server.peakConnections(), 2u);
}

TEST_F(HttpConnectorTest, WaitingTooLongForAConnectionGivesTheErrorValue) {
    // The held answer keeps trickling, so only the pool wait can run out.
    Reply trickle = Reply::raw("HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\n");
    for (int i = 0; i < 12; ++i) trickle.then(100ms, "x");
    TestHttpServer server(TestHttpServer::routes({{"/hold", trickle}, {"/waits", Reply::of(200)}}));
    HttpConnector::Settings settings = settingsFor(server);
    settings.maxPerDevice = 1;
    settings.timeout = 600ms;
    HttpConnector connector(settings);
    auto holder = std::async(std::launch::async, [&] {
        return retrieve(connector, {param(HttpRequest::get("/hold"))});
    });
    ASSERT_TRUE(server.awaitRequests(1, 5s));
    expectError(retrieve(connector, {param(HttpRequest::get("/waits"))})[0]);
    EXPECT_EQ(body(answer(holder.get()[0])), "xxxxxxxxxxxx");
    ASSERT_EQ(log_.entries().size(), 1u);
    EXPECT_EQ(log_.entries()[0].failure,
              "java.io.InterruptedIOException: Timeout waiting for connection from pool");
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST(HttpConnectorSettingsTest, DefaultsAndSupportedParameters) {
    EXPECT_EQ(HttpConnector::TIMEOUT, 10000);
    EXPECT_EQ(HttpConnector::CONNECT_TIMEOUT, 3000);
    const HttpConnector::Settings defaults;
    EXPECT_EQ(defaults.timeout, 10000ms);
    EXPECT_EQ(defaults.connectTimeout, 3000ms);
    EXPECT_EQ(defaults.port, 80);
    EXPECT_EQ(defaults.maxPerDevice, 2u);
    EXPECT_EQ(defaults.maxTotal, 20u);

    HttpConnectorProvider provider;
    const auto first = provider.getConnectors();
    const auto second = provider.getConnectors();
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(first[0], second[0]);
    ASSERT_NE(std::dynamic_pointer_cast<HttpConnector>(first[0]), nullptr);

    const auto request = HttpRequest::get("/");
    const auto a = param(request);
    const auto b = param(request);
    const Param::Ptr config = ConfigParam::IP_ADDRESS();
    const auto supported = first[0]->getSupported({a, config, b, param(HttpRequest::get("/x"))});
    ASSERT_EQ(supported.size(), 2u);
    EXPECT_EQ(supported[0], a);
    EXPECT_TRUE(first[0]->getSupported({}).empty());
    EXPECT_TRUE(first[0]->getSupported({config}).empty());

    EXPECT_EQ(HttpConnector::getByName("pOsT"), HttpConnector::RequestType::POST);
    EXPECT_EQ(HttpConnector::getByName("PATCH"), std::nullopt);
    EXPECT_EQ(HttpConnector::getByName(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace tavrel::http
