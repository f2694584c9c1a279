// Time-outs and cancellation: every wait of an exchange ends, by its limit or by the task's
// cancellation, and says which it was.
#include <gtest/gtest.h>

#include <chrono>
#include <stop_token>
#include <thread>

#include "platform/http/HttpClient.h"
#include "platform/http/HttpExceptions.h"
#include "platform/lang/Cancellation.h"
#include "support/http/TestHttpServer.h"

namespace platform::http {
namespace {

using namespace std::chrono_literals;
using support::http::RecordedRequest;
using support::http::Reply;
using support::http::TestHttpServer;
using Clock = std::chrono::steady_clock;

Request get(const std::string& url) {
    Request request;
    request.url = url;
    return request;
}

ClientSettings quick() {
    ClientSettings settings;
    settings.connectTimeout = 300ms;
    settings.socketTimeout = 300ms;
    settings.connectionRequestTimeout = 300ms;
    return settings;
}

// Runs `call`, expecting E with `message`, and returns how long it took.
template <class E, class F>
Clock::duration failsWith(F&& call, const std::string& message) {
    const auto start = Clock::now();
    try {
        call();
        ADD_FAILURE() << "no failure, expected " << message;
    } catch (const E& failure) {
        EXPECT_EQ(std::string(failure.what()).substr(0, message.size()), message);
    }
    return Clock::now() - start;
}

TEST(HttpClientTimeoutTest, ConnectTimeOutWhenNobodyAnswers) {
    support::http::UnansweredListener listener;
    HttpClient client(quick());
    const std::string url = "http://127.0.0.1:" + std::to_string(listener.port()) + "/";
    const auto took = failsWith<SocketTimeoutException>(
        [&] { client.execute(get(url)); },
        "Connect to 127.0.0.1:" + std::to_string(listener.port()) + " timed out");
    EXPECT_GE(took, 290ms);
    EXPECT_LT(took, 3s);
}

TEST(HttpClientTimeoutTest, RefusedConnectionFailsAtOnce) {
    std::uint16_t port;
    {
        TestHttpServer closed([](const RecordedRequest&) { return Reply::of(200); });
        port = closed.port();
    }
    HttpClient client(quick());
    failsWith<ConnectException>(
        [&] { client.execute(get("http://127.0.0.1:" + std::to_string(port) + "/")); },
        "Connect to 127.0.0.1:" + std::to_string(port) + " failed");
}

TEST(HttpClientTimeoutTest, SocketTimeOutCountsSilenceNotTotalTime) {
    Reply trickle = Reply::raw("HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\n");
    // Each pause is well below the time-out, the whole answer well above it.
    for (int i = 0; i < 8; ++i) trickle.then(100ms, "x");
    TestHttpServer server(TestHttpServer::routes({
        {"/silent", Reply::silence()},
        {"/slow-head", Reply::of(200, "late").delayed(1500ms)},
        {"/stalls",
         Reply::raw("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nab").then(1500ms, "cd")},
        {"/trickles", trickle},
    }));
    ClientSettings settings;
    settings.socketTimeout = 500ms;
    HttpClient client(settings);
    for (const char* path : {"/silent", "/slow-head", "/stalls"}) {
        const auto took = failsWith<SocketTimeoutException>(
            [&] { client.execute(get(server.url(path))); }, "Read timed out");
        EXPECT_GE(took, 490ms) << path;
        EXPECT_LT(took, 1400ms) << path;
    }
    const Response trickled = client.execute(get(server.url("/trickles")));
    EXPECT_EQ(std::string(trickled.body->begin(), trickled.body->end()), "xxxxxxxx");
}

TEST(HttpClientTimeoutTest, CancellationEndsAWaitingExchange) {
    TestHttpServer server([](const RecordedRequest&) { return Reply::silence(); });
    ClientSettings settings;
    settings.socketTimeout = 60s;
    HttpClient client(settings);
    std::stop_source cancel;
    std::jthread canceller([&] {
        server.awaitRequests(1, 5s);
        std::this_thread::sleep_for(50ms);
        cancel.request_stop();
    });
    lang::CancellationScope scope(cancel.get_token());
    const auto took = failsWith<lang::InterruptedException>(
        [&] { client.execute(get(server.url("/"))); }, "Request aborted");
    EXPECT_LT(took, 5s);
}

TEST(HttpClientTimeoutTest, CancellationEndsAWaitForTheConnectionPool) {
    TestHttpServer server([](const RecordedRequest&) { return Reply::silence(); });
    ClientSettings settings;
    settings.maxPerTarget = 1;
    settings.socketTimeout = 60s;
    settings.connectionRequestTimeout = 60s;
    HttpClient client(settings);
    std::stop_source holderCancel;
    std::jthread holder([&] {
        lang::CancellationScope scope(holderCancel.get_token());
        EXPECT_THROW(client.execute(get(server.url("/held"))), lang::InterruptedException);
    });
    ASSERT_TRUE(server.awaitRequests(1, 5s));

    std::stop_source cancel;
    std::jthread canceller([&] {
        std::this_thread::sleep_for(100ms);
        cancel.request_stop();
    });
    {
        lang::CancellationScope scope(cancel.get_token());
        const auto took = failsWith<lang::InterruptedException>(
            [&] { client.execute(get(server.url("/waits"))); }, "Request aborted");
        EXPECT_LT(took, 5s);
    }
    holderCancel.request_stop();
}

}  // namespace
}  // namespace platform::http
