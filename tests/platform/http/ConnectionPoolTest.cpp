// The pool's limits, seen from the servers: connections per target and over all targets, the
// bounded wait for a free one, reuse and eviction of idle ones.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/http/HttpClient.h"
#include "platform/http/HttpExceptions.h"
#include "support/http/TestHttpServer.h"

namespace platform::http {
namespace {

using namespace std::chrono_literals;
using support::http::RecordedRequest;
using support::http::Reply;
using support::http::TestHttpServer;

Request get(const std::string& url) {
    Request request;
    request.url = url;
    return request;
}

std::string target(const TestHttpServer& server) {
    return "http://" + server.address() + ":" + std::to_string(server.port());
}

// Holds every request until opened; counts the requests being held.
class Valve {
  public:
    Reply hold() {
        std::unique_lock lock(mutex_);
        ++held_;
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
        --held_;
        return Reply::of(200, "released");
    }
    bool awaitHeld(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 5s, [&] { return held_ >= count; });
    }
    int held() {
        std::lock_guard lock(mutex_);
        return held_;
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int held_ = 0;
    bool open_ = false;
};

TEST(ConnectionPoolTest, ReusesKeptAliveConnections) {
    TestHttpServer server([](const RecordedRequest&) { return Reply::of(200, "x"); });
    HttpClient client;
    for (int i = 0; i < 5; ++i) client.execute(get(server.url("/")));
    EXPECT_EQ(server.connectionsAccepted(), 1u);
    EXPECT_EQ(client.idleConnections(target(server)), 1u);
}

TEST(ConnectionPoolTest, AtMostTwoConnectionsPerTargetAndTheThirdWaits) {
    Valve valve;
    TestHttpServer server([&](const RecordedRequest&) { return valve.hold(); });
    ClientSettings settings;
    settings.connectionRequestTimeout = 5s;
    HttpClient client(settings);
    std::vector<std::future<Response>> calls;
    for (int i = 0; i < 3; ++i) {
        calls.push_back(
            std::async(std::launch::async, [&] { return client.execute(get(server.url("/"))); }));
    }
    ASSERT_TRUE(valve.awaitHeld(2));
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(valve.held(), 2);
    EXPECT_EQ(server.connectionsAccepted(), 2u);
    valve.open();
    for (auto& call : calls) EXPECT_EQ(call.get().status, 200);
    EXPECT_EQ(server.requestCount(), 3u);
    EXPECT_EQ(server.peakConnections(), 2u);
}

TEST(ConnectionPoolTest, WaitForAFreeConnectionIsBounded) {
    Valve valve;
    TestHttpServer server([&](const RecordedRequest&) { return valve.hold(); });
    ClientSettings settings;
    settings.maxPerTarget = 1;
    settings.connectionRequestTimeout = 250ms;
    HttpClient client(settings);
    auto first =
        std::async(std::launch::async, [&] { return client.execute(get(server.url("/"))); });
    ASSERT_TRUE(valve.awaitHeld(1));
    const auto start = std::chrono::steady_clock::now();
    try {
        client.execute(get(server.url("/")));
        ADD_FAILURE() << "no pool time-out";
    } catch (const InterruptedIOException& timeout) {
        EXPECT_STREQ(timeout.what(), "Timeout waiting for connection from pool");
        EXPECT_EQ(std::string(timeout.javaClassName()), "java.io.InterruptedIOException");
    }
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, 240ms);
    EXPECT_LT(took, 3s);
    valve.open();
    EXPECT_EQ(first.get().status, 200);
}

TEST(ConnectionPoolTest, OverallLimitSpansTargetsAndIdleOnesMakeRoom) {
    Valve valve;
    std::vector<std::unique_ptr<TestHttpServer>> servers;
    for (int i = 0; i < 4; ++i) {
        servers.push_back(std::make_unique<TestHttpServer>(
            [&](const RecordedRequest& request) {
                return request.target == "/hold" ? valve.hold() : Reply::of(200, "quick");
            },
            TestHttpServer::Options{"127.0.0." + std::to_string(i + 1)}));
    }
    ClientSettings settings;
    settings.maxTotal = 3;
    settings.connectionRequestTimeout = 5s;
    HttpClient client(settings);

    // An idle connection to the fourth target is closed when the limit needs its place.
    client.execute(get(servers[3]->url("/quick")));
    std::vector<std::future<Response>> calls;
    for (int i = 0; i < 3; ++i) {
        calls.push_back(std::async(
            std::launch::async, [&, i] { return client.execute(get(servers[i]->url("/hold"))); }));
    }
    ASSERT_TRUE(valve.awaitHeld(3));
    EXPECT_EQ(client.idleConnections(target(*servers[3])), 0u);
    // All three slots are in use now: a request to the idle-free fourth target waits.
    auto fourth = std::async(std::launch::async,
                             [&] { return client.execute(get(servers[3]->url("/quick"))); });
    EXPECT_EQ(fourth.wait_for(300ms), std::future_status::timeout);
    valve.open();
    EXPECT_EQ(fourth.get().status, 200);
    for (auto& call : calls) EXPECT_EQ(call.get().status, 200);
    EXPECT_EQ(servers[3]->connectionsAccepted(), 2u);
}

TEST(ConnectionPoolTest, ManyThreadsNeverExceedTheLimits) {
    std::vector<std::unique_ptr<TestHttpServer>> servers;
    for (int i = 0; i < 3; ++i) {
        servers.push_back(std::make_unique<TestHttpServer>(
            [](const RecordedRequest&) { return Reply::of(200, "ok").delayed(2ms); },
            TestHttpServer::Options{"127.0.0." + std::to_string(i + 1)}));
    }
    HttpClient client;
    std::atomic<int> failures{0};
    std::vector<std::jthread> threads;
    for (int t = 0; t < 12; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                try {
                    client.execute(get(servers[(t + i) % 3]->url("/")));
                } catch (...) {
                    ++failures;
                }
            }
        });
    }
    threads.clear();
    EXPECT_EQ(failures.load(), 0);
    for (const auto& server : servers) {
        EXPECT_EQ(server->requestCount(), 80u);
        EXPECT_LE(server->peakConnections(), 2u);
    }
}

}  // namespace
}  // namespace platform::http
