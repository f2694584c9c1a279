// One discovery scan through the facade with the real SNMP connectors, as the agent runs it:
// the scan and its probes on an unbounded cached pool, every device found read for sysName.0.
// Prints one line of figures: time from the call to the finish, probes per second, devices
// found, finishes, and the peaks of threads, resident memory and probes in flight.
//
//     discovery_bench FIRST LAST INTERVAL_MS TIMEOUT_MS [LABEL]
//
// Meant to run inside a private network namespace (bench/discovery/run-discovery-bench.sh):
// S1 with snmpd on 0.0.0.0:161 answering every 127/8 address, S2 where nothing answers.
#include <dirent.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/concurrent/CachedThreadPool.h"
#include "platform/lang/Collections.h"
#include "tavrel/api/client/discovery/ClientDiscoveryListener.h"
#include "tavrel/api/client/discovery/ClientDiscoveryRequest.h"
#include "tavrel/api/common/discovery/IpRangeImpl.h"
#include "tavrel/api/common/snmp/SnmpGetParam.h"
#include "tavrel/client/TavrelClientImpl.h"
#include "tavrel/discovery/DiscoveryExecutorImpl.h"
#include "tavrel/discovery/DiscoveryExecutorProvider.h"
#include "tavrel/snmp/connector/SnmpConnectorProvider.h"

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// A field of /proc/self/status in its own unit (kB for memory).
long statusField(const char* name) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(name) + ":";
    while (std::getline(in, line)) {
        if (line.rfind(prefix, 0) == 0)
            return std::strtol(line.c_str() + prefix.size(), nullptr, 10);
    }
    return -1;
}

class Listener final : public tavrel::api::client::discovery::ClientDiscoveryListener {
  public:
    void onResult(const tavrel::api::client::ClientResponse::Ptr& response) override {
        if (response && !response->getValue()->isEmpty()) ++read;
        ++found;
    }
    void onProgress(double) override { ++progress; }
    void onFinish() override {
        std::lock_guard lock(mutex);
        finishedAt = Clock::now();
        ++finishes;
        done.notify_all();
    }

    std::atomic<long> found{0};
    std::atomic<long> read{0};
    std::atomic<long> progress{0};
    std::mutex mutex;
    std::condition_variable done;
    Clock::time_point finishedAt;
    int finishes = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s FIRST LAST INTERVAL_MS TIMEOUT_MS [LABEL]\n", argv[0]);
        return 2;
    }
    namespace lang = platform::lang;
    using tavrel::api::common::snmp::SnmpGetParam;
    const auto range =
        std::make_shared<const tavrel::api::common::discovery::IpRangeImpl>(argv[1], argv[2]);
    const std::int64_t interval = std::atoll(argv[3]);
    const std::int64_t timeout = std::atoll(argv[4]);
    const std::string label = argc > 5 ? argv[5] : "scan";
    const std::int64_t count = range->size();

    auto pool = std::make_shared<platform::concurrent::CachedThreadPool>();
    const auto& engine = tavrel::discovery::DiscoveryExecutorProvider::get();
    tavrel::client::TavrelClientImpl client(
        engine, {std::make_shared<tavrel::snmp::connector::SnmpConnectorProvider>()});
    auto listener = std::make_shared<Listener>();
    auto sysName = std::make_shared<const SnmpGetParam>("1.3.6.1.2.1.1.5.0");
    auto request = std::make_shared<const tavrel::api::client::discovery::ClientDiscoveryRequest>(
        std::vector<lang::Ref>{range}, count, timeout, interval, sysName,
        std::vector<tavrel::api::common::Param::Ptr>{sysName}, lang::Map::empty());

    std::atomic<bool> sampling{true};
    std::atomic<long> peakThreads{0};
    std::thread sampler([&] {
        while (sampling) {
            const long threads = statusField("Threads");
            if (threads > peakThreads) peakThreads = threads;
            std::this_thread::sleep_for(1ms);
        }
    });

    const Clock::time_point start = Clock::now();
    client.performDiscovery(pool, request, listener);
    // Beyond every probe's time-out, a scan that never finishes is reported as such.
    const auto limit =
        start + std::chrono::milliseconds(count * std::max<std::int64_t>(interval, 1) +
                                          4 * timeout + 30000);
    bool finished;
    {
        std::unique_lock lock(listener->mutex);
        finished = listener->done.wait_until(lock, limit, [&] { return listener->finishes > 0; });
    }
    const Clock::time_point end = finished ? listener->finishedAt : Clock::now();
    pool->shutdown();
    pool->awaitTermination(std::chrono::milliseconds(4 * timeout + 10000));
    sampling = false;
    sampler.join();

    const double seconds = std::chrono::duration<double>(end - start).count();
    const auto* impl = dynamic_cast<const tavrel::discovery::DiscoveryExecutorImpl*>(engine.get());
    std::printf(
        "%s addresses=%lld interval_ms=%lld timeout_ms=%lld elapsed_ms=%.0f probes_per_s=%.0f "
        "found=%ld read=%ld progress=%ld finishes=%d peak_threads=%ld peak_rss_mb=%.1f "
        "peak_in_flight=%zu\n",
        label.c_str(), static_cast<long long>(count), static_cast<long long>(interval),
        static_cast<long long>(timeout), seconds * 1000, static_cast<double>(count) / seconds,
        listener->found.load(), listener->read.load(), listener->progress.load(),
        listener->finishes, peakThreads.load(), statusField("VmHWM") / 1024.0,
        impl ? impl->probeSlots().peak() : 0);
    client.shutdown();
    return finished ? 0 : 1;
}
