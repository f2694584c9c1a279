#include "tavrel/discovery/DiscoveryExecutorImpl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <stop_token>
#include <thread>

#include "platform/concurrent/CachedThreadPool.h"
#include "platform/lang/Boxed.h"
#include "platform/lang/Cancellation.h"
#include "platform/logging/CaptureHandler.h"
#include "tavrel/api/common/ConfigParam.h"
#include "tavrel/api/common/discovery/HostnameRangeImpl.h"
#include "tavrel/api/common/discovery/IpRangeImpl.h"
#include "tavrel/discovery/DiscoveryFakes.h"

namespace tavrel::discovery::test {
namespace {

namespace lang = platform::lang;
using api::common::ConfigParam;
using api::common::SnmpVersion;
using api::common::discovery::HostnameRangeImpl;
using api::common::discovery::IpRangeImpl;
using api::common::snmp::SnmpGetParam;
using platform::concurrent::CachedThreadPool;
using platform::logging::Level;
using platform::logging::LogCapture;
using namespace std::chrono_literals;

constexpr auto WAIT = 10s;  // only ever reached when something is broken

lang::Ref ipRange(const char* first, const char* last) {
    return std::make_shared<const IpRangeImpl>(first, last);
}
lang::Ref names(std::vector<std::string> hosts) {
    return std::make_shared<const HostnameRangeImpl>(hosts);
}
std::shared_ptr<const lang::Map> versionConfig(const SnmpVersion::Ptr& version) {
    if (!version) return lang::Map::empty();
    return lang::Map::of(
        {{ConfigParam::SNMP_VERSION(), ConfigParam::SNMP_VERSION()->getValidValue(version)}});
}

struct Scan {
    std::shared_ptr<FakeChecker> v1 = std::make_shared<FakeChecker>();
    std::shared_ptr<FakeChecker> v3 = std::make_shared<FakeChecker>();
    std::shared_ptr<RecordingInternalListener> listener =
        std::make_shared<RecordingInternalListener>();
    std::shared_ptr<CachedThreadPool> pool = std::make_shared<CachedThreadPool>(1000ms, "probe");
    std::unique_ptr<DiscoveryExecutorImpl> engine;

    explicit Scan(std::size_t cap = DiscoveryExecutorImpl::MAX_PROBES_IN_FLIGHT) {
        engine = std::make_unique<DiscoveryExecutorImpl>(
            DiscoveryExecutorImpl::Checkers{{SnmpVersion::SNMP_V1(), v1},
                                            {SnmpVersion::SNMP_V3(), v3}},
            std::make_shared<const TableResolver>(
                std::map<std::string, std::string>{{"printer.example", "10.0.1.1"}}),
            cap);
    }
    ~Scan() {
        v1->release();
        v3->release();
        pool->shutdown();
        pool->awaitTermination(WAIT);
    }

    InternalDiscoveryRequest::Ptr request(
        std::vector<lang::Ref> ranges, std::int64_t count, std::int64_t interval = 0,
        std::shared_ptr<const lang::Map> config = lang::Map::empty()) {
        return std::make_shared<const InternalDiscoveryRequest>(
            listener, ranges, count, 321, interval,
            std::make_shared<const SnmpGetParam>("1.3.6.1.2.1.1.2.0"), std::move(config));
    }
    // All probes handed over have ended.
    void drain() {
        pool->shutdown();
        ASSERT_TRUE(pool->awaitTermination(WAIT));
    }
};

TEST(DiscoveryExecutorImpl, ReportsFoundDevicesProgressAndOneFinish) {
    Scan scan;
    scan.v1->answering = {"10.0.0.2", "10.0.0.4", "10.0.1.1"};
    // 10.0.0.3 is in two ranges and probed twice.
    auto request = scan.request({ipRange("10.0.0.1", "10.0.0.4"), names({"printer.example"}),
                                 ipRange("10.0.0.3", "10.0.0.3")},
                                6);
    scan.engine->perform(scan.pool, request);
    ASSERT_TRUE(scan.listener->awaitFinish(WAIT));
    scan.drain();

    EXPECT_EQ(scan.listener->foundSet(),
              (std::set<std::string>{"10.0.0.2", "10.0.0.4", "10.0.1.1"}));
    std::vector<double> progress = scan.listener->progress();
    std::sort(progress.begin(), progress.end());
    EXPECT_EQ(progress, (std::vector<double>{1.0 / 6, 2.0 / 6, 3.0 / 6, 4.0 / 6, 5.0 / 6, 1.0}));
    EXPECT_EQ(scan.listener->finishes(), 1);
    // The probe numbered `count` reports its progress before the finish.
    EXPECT_GE(scan.listener->progressAtFinish(), 1u);

    // Every probe carries the request's time-out, probe parameter and configuration.
    ASSERT_EQ(scan.v1->calls().size(), 6u);
    for (const auto& call : scan.v1->calls()) {
        EXPECT_EQ(call.timeout, 321);
        EXPECT_EQ(call.queryParam, request->getQueryParam());
        EXPECT_EQ(call.config, request->getConfigParams().get());
    }
    EXPECT_TRUE(scan.v3->calls().empty());
}

TEST(DiscoveryExecutorImpl, OnlySnmpV3ProbesWithTheV3Checker) {
    const std::vector<std::pair<SnmpVersion::Ptr, bool>> cases{
        {nullptr, false},
        {SnmpVersion::SNMP_V1(), false},
        {SnmpVersion::SNMP_V2C(), false},
        {SnmpVersion::SNMP_V2C_SINGLE_PDU(), false},
        {SnmpVersion::SNMP_V3(), true}};
    for (const auto& [version, v3] : cases) {
        SCOPED_TRACE(version ? version->name() : "none");
        Scan scan;
        scan.engine->perform(scan.pool, scan.request({ipRange("10.0.0.1", "10.0.0.1")}, 1, 0,
                                                     versionConfig(version)));
        ASSERT_TRUE(scan.listener->awaitFinish(WAIT));
        EXPECT_EQ(scan.v1->calls().size(), v3 ? 0u : 1u);
        EXPECT_EQ(scan.v3->calls().size(), v3 ? 1u : 0u);
    }
}

TEST(DiscoveryExecutorImpl, FinishComesOnlyWhenCountIsReached) {
    {
        Scan smaller;
        smaller.engine->perform(smaller.pool,
                                smaller.request({ipRange("10.0.0.1", "10.0.0.5")}, 3));
        smaller.drain();
        EXPECT_EQ(smaller.listener->finishes(), 1);
        std::vector<double> progress = smaller.listener->progress();
        EXPECT_EQ(*std::max_element(progress.begin(), progress.end()), 5.0 / 3);
    }
    {
        Scan larger;
        larger.engine->perform(larger.pool, larger.request({ipRange("10.0.0.1", "10.0.0.5")}, 6));
        larger.drain();
        EXPECT_EQ(larger.listener->finishes(), 0);
        EXPECT_EQ(larger.listener->progress().size(), 5u);
    }
}

TEST(DiscoveryExecutorImpl, EmptyRangesSubmitNothingAndReportNothing) {
    Scan scan;
    auto counting = std::make_shared<CountingExecutor>(scan.pool);
    scan.engine->perform(counting, scan.request({}, 0, 60000));
    scan.engine->perform(counting,
                         scan.request({ipRange("10.0.0.5", "10.0.0.4"), names({})}, 0, 60000));
    scan.drain();
    EXPECT_TRUE(counting->times().empty());
    EXPECT_TRUE(scan.listener->progress().empty());
    EXPECT_EQ(scan.listener->finishes(), 0);
}

TEST(DiscoveryExecutorImpl, FailuresAreLoggedPerAddressAndStillCount) {
    Scan scan;
    LogCapture capture(DiscoveryExecutorImpl::LOGGER_NAME);
    scan.v1->answering = {"10.0.0.2"};
    scan.v1->fail = [](const IpAddress& address) {
        if (address.toString() == "10.0.0.1") throw lang::NullPointerException("no OID");
    };
    scan.listener->found = [](const IpAddress&) { throw lang::IllegalStateException("query"); };
    scan.engine->perform(
        scan.pool, scan.request({ipRange("10.0.0.1", "10.0.0.3"), names({"nowhere.example"})}, 4));
    ASSERT_TRUE(scan.listener->awaitFinish(WAIT));
    scan.drain();

    std::vector<std::string> lines = capture.lines();
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines,
              (std::vector<std::string>{"SEVERE: Unexpected exception checking 10.0.0.1",
                                        "SEVERE: Unexpected exception checking 10.0.0.2",
                                        "WARNING: Couldn't resolve hostname nowhere.example"}));
    for (const auto& e : capture.entries()) EXPECT_TRUE(e.failure.has_value());
    EXPECT_EQ(scan.listener->progress().size(), 4u);
    EXPECT_EQ(scan.listener->finishes(), 1);
}

TEST(DiscoveryExecutorImpl, RefusedSubmissionEndsTheScanQuietly) {
    Scan scan;
    LogCapture capture(DiscoveryExecutorImpl::LOGGER_NAME);
    auto refusing = std::make_shared<CountingExecutor>(scan.pool, 2);
    scan.engine->perform(refusing, scan.request({ipRange("10.0.0.1", "10.0.0.5")}, 5));
    scan.drain();
    EXPECT_EQ(refusing->times().size(), 2u);
    EXPECT_EQ(scan.v1->calls().size(), 2u);
    EXPECT_EQ(scan.listener->finishes(), 0);
    ASSERT_EQ(capture.entries().size(), 1u);
    EXPECT_EQ(capture.entries()[0].level, Level::FINE);
    EXPECT_EQ(capture.entries()[0].message, "Exception sending discovery task");
    EXPECT_EQ(
        capture.entries()[0].failure,
        "java.util.concurrent.RejectedExecutionException: The thread pool has been shut down");
    // The slot of the refused probe was given back.
    EXPECT_EQ(scan.engine->probeSlots().inUse(), 0u);
}

TEST(DiscoveryExecutorImpl, EverySubmissionIsFollowedByThePause) {
    Scan scan;
    auto counting = std::make_shared<CountingExecutor>(scan.pool);
    const auto start = std::chrono::steady_clock::now();
    scan.engine->perform(counting, scan.request({ipRange("10.0.0.1", "10.0.0.4")}, 4, 25));
    const auto end = std::chrono::steady_clock::now();
    std::vector<std::chrono::steady_clock::time_point> times = counting->times();
    ASSERT_EQ(times.size(), 4u);
    // Submission i comes no earlier than i intervals after the start; the last pause too.
    for (std::size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - start, i * 25ms);
    EXPECT_GE(end - start, 100ms);
}

TEST(DiscoveryExecutorImpl, ProbesInFlightNeverExceedTheCap) {
    Scan scan(3);
    scan.v1->hold();
    auto counting = std::make_shared<CountingExecutor>(scan.pool);
    std::jthread loop([&] {
        scan.engine->perform(counting, scan.request({ipRange("10.0.0.1", "10.0.0.20")}, 20));
    });
    ASSERT_TRUE(scan.v1->awaitCalls(3, WAIT));
    // The loop waits for a slot rather than handing over a fourth probe.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(counting->times().size(), 3u);
    scan.v1->release();
    loop.join();
    ASSERT_TRUE(scan.listener->awaitFinish(WAIT));
    EXPECT_LE(scan.v1->peak(), 3);
    EXPECT_EQ(scan.engine->probeSlots().peak(), 3u);
    EXPECT_EQ(scan.listener->finishes(), 1);
}

TEST(DiscoveryExecutorImpl, PacingStartsAnewAfterWaitingForASlot) {
    Scan scan(1);
    auto counting = std::make_shared<CountingExecutor>(scan.pool);
    scan.v1->hold();
    std::jthread loop([&] {
        scan.engine->perform(counting, scan.request({ipRange("10.0.0.1", "10.0.0.3")}, 3, 30));
    });
    ASSERT_TRUE(scan.v1->awaitCalls(1, WAIT));
    // Long after the second deadline has passed, the first probe ends.
    std::this_thread::sleep_for(150ms);
    scan.v1->release();
    loop.join();
    std::vector<std::chrono::steady_clock::time_point> times = counting->times();
    ASSERT_EQ(times.size(), 3u);
    EXPECT_GE(times[1] - times[0], 150ms);
    // No catching up: the third follows the second by about a full interval (the deadline
    // restarts just before the second is handed over).
    EXPECT_GE(times[2] - times[1], 25ms);
}

TEST(DiscoveryExecutorImpl, CancellationEndsThePauseAndTheWaitForASlot) {
    for (bool waitingForSlot : {false, true}) {
        SCOPED_TRACE(waitingForSlot ? "slot" : "pause");
        Scan scan(1);
        if (waitingForSlot) scan.v1->hold();
        auto counting = std::make_shared<CountingExecutor>(scan.pool);
        std::stop_source stop;
        std::promise<std::exception_ptr> outcome;
        std::jthread loop([&] {
            lang::CancellationScope scope(stop.get_token());
            try {
                scan.engine->perform(counting, scan.request({ipRange("10.0.0.1", "10.0.0.9")}, 9,
                                                            waitingForSlot ? 0 : 60000));
                outcome.set_value(nullptr);
            } catch (...) {
                outcome.set_value(std::current_exception());
            }
        });
        ASSERT_TRUE(scan.v1->awaitCalls(1, WAIT));
        stop.request_stop();
        std::exception_ptr thrown = outcome.get_future().get();
        ASSERT_TRUE(thrown);
        EXPECT_THROW(std::rethrow_exception(thrown), lang::InterruptedException);
        EXPECT_EQ(counting->times().size(), 1u);
    }
}

// Many probes at once through a real pool: distinct counts, one finish, nothing lost.
TEST(DiscoveryExecutorImpl, ConcurrentProbesCountEachOnce) {
    Scan scan(64);
    scan.v1->answerAll = true;
    std::atomic<int> queries{0};
    scan.listener->found = [&](const IpAddress&) { ++queries; };
    auto request = scan.request({ipRange("10.0.0.0", "10.0.7.255")}, 2048);
    std::jthread second([&] { scan.engine->perform(scan.pool, request); });
    ASSERT_TRUE(scan.listener->awaitFinish(WAIT));
    second.join();
    scan.drain();
    EXPECT_EQ(queries.load(), 2048);
    EXPECT_EQ(scan.listener->foundSet().size(), 2048u);
    std::vector<double> progress = scan.listener->progress();
    ASSERT_EQ(progress.size(), 2048u);
    std::sort(progress.begin(), progress.end());
    for (std::size_t i = 0; i < progress.size(); ++i) EXPECT_EQ(progress[i], (i + 1) / 2048.0);
    EXPECT_EQ(scan.listener->finishes(), 1);
    EXPECT_LE(scan.engine->probeSlots().peak(), 64u);
}

TEST(DiscoveryExecutorImpl, DefaultsAndRequiredChecker) {
    EXPECT_EQ(DiscoveryExecutorImpl::MAX_PROBES_IN_FLIGHT, 1024u);
    auto checker = std::make_shared<FakeChecker>();
    DiscoveryExecutorImpl engine({{SnmpVersion::SNMP_V1(), checker}});
    EXPECT_EQ(engine.probeSlots().capacity(), 1024u);
    EXPECT_THROW(DiscoveryExecutorImpl({{SnmpVersion::SNMP_V3(), checker}}),
                 lang::IllegalArgumentException);
}

}  // namespace
}  // namespace tavrel::discovery::test
