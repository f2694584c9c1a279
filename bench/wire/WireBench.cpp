// Encode and decode throughput of the two frames that matter: a query task with 50 parameters
// and the 17 configuration entries, and a task response carrying an SNMP walk of 10,000 values;
// then the JDK's ObjectOutputStream/ObjectInputStream on the same graphs in the same run, and
// the peak heap of one decode against the frame's size.
//
//   bench/wire/wire_bench [--benchmark_min_time=2] [--jdk_seconds=2]   (0: no JDK run)
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <sstream>
#include <string>

#include "connector/api/v1/TaskData.h"
#include "connector/api/v1/TaskResponse.h"
#include "connector/api/v1/TaskStateReferences.h"
#include "connector/api/v1/TaskTypeReferences.h"
#include "connector/api/v1/encoder/TaskDataEncoder.h"
#include "connector/api/v1/encoder/TaskResponseEncoder.h"
#include "platform/lang/Boxed.h"
#include "platform/lang/Collections.h"
#include "platform/snmp/smi/Counter32.h"
#include "platform/snmp/smi/Integer32.h"
#include "platform/snmp/smi/OID.h"
#include "platform/snmp/smi/OctetString.h"
#include "support/jdk/JavaPeer.h"
#include "tavrel/api/client/ClientRequest.h"
#include "tavrel/api/client/ClientResponse.h"
#include "tavrel/api/common/ConfigParam.h"
#include "tavrel/api/common/ParamValue.h"
#include "tavrel/api/common/SnmpVersion.h"
#include "tavrel/api/common/snmp/SnmpGetParam.h"
#include "tavrel/api/common/snmp/SnmpWalkParam.h"

// ---- Heap accounting, switched on only while one decode is measured.

namespace {
std::atomic<bool> counting{false};
std::atomic<std::int64_t> liveBytes{0};
std::atomic<std::int64_t> peakBytes{0};
std::atomic<std::int64_t> allocations{0};

void* allocate(std::size_t size) {
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    if (counting.load(std::memory_order_relaxed)) {
        allocations.fetch_add(1, std::memory_order_relaxed);
        const auto now = liveBytes.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p))) +
                         static_cast<std::int64_t>(malloc_usable_size(p));
        auto peak = peakBytes.load();
        while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
        }
    }
    return p;
}

void release(void* p) {
    if (!p) return;
    if (counting.load(std::memory_order_relaxed))
        liveBytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)));
    std::free(p);
}
}  // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void operator delete(void* p) noexcept {
    release(p);
}
void operator delete[](void* p) noexcept {
    release(p);
}
void operator delete(void* p, std::size_t) noexcept {
    release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    release(p);
}

namespace {

namespace lang = platform::lang;
namespace smi = platform::snmp::smi;
namespace common = tavrel::api::common;
namespace client = tavrel::api::client;
namespace v1 = connector::api::v1;
using common::ConfigParam;
using common::ParamValue;
using common::ResponseStatus;
using lang::Ref;
using v1::encoder::TaskDataEncoder;
using v1::encoder::TaskResponseEncoder;

Ref ok(Ref value) {
    return std::make_shared<const ParamValue>(std::move(value), ResponseStatus::OK());
}
Ref str(std::string s) {
    return lang::String::of(std::move(s));
}

std::shared_ptr<const lang::Map> config() {
    return lang::Map::of({
        {ConfigParam::SNMP_VERSION(), ok(common::SnmpVersion::SNMP_V2C())},
        {ConfigParam::IP_ADDRESS(), ok(str("192.168.10.20"))},
        {ConfigParam::HOSTNAME(), ok(str("printer-20.example"))},
        {ConfigParam::TIPSI_TIMEOUT(), ok(lang::Long::of(15000))},
        {ConfigParam::SNMP_TIMEOUT(), ok(lang::Long::of(2000))},
        {ConfigParam::SNMP_RETRIES(), ok(lang::Integer::of(1))},
        {ConfigParam::SNMP_COMMUNITY(), ok(str("public"))},
        {ConfigParam::SNMP_CONTEXT(), ok(str(""))},
        {ConfigParam::SNMP_CONTEXT_ENGINE_ID(), ok(str(""))},
        {ConfigParam::SNMP_SECURITY_NAME(), ok(str("monitor"))},
        {ConfigParam::SNMP_SECURITY_LEVEL(), ok(lang::Integer::of(1))},
        {ConfigParam::SNMP_AUTH_ALGORITHM(), ok(smi::OID::of({1, 3, 6, 1, 6, 3, 10, 1, 1, 3}))},
        {ConfigParam::SNMP_PRIV_ALGORITHM(), ok(smi::OID::of({1, 3, 6, 1, 6, 3, 10, 1, 2, 4}))},
        {ConfigParam::SNMP_AUTH_PASSWORD(), ok(str("authpass"))},
        {ConfigParam::SNMP_PRIV_PASSWORD(), ok(str("privpass"))},
        {ConfigParam::SNMP_ERROR(), ok(lang::Map::empty())},
        {ConfigParam::IGNORE_NONRESPONDING(), ok(lang::Boolean::of(false))},
    });
}

std::shared_ptr<const v1::TaskData> queryTask() {
    std::vector<Ref> params;
    for (std::uint32_t i = 0; i < 45; ++i)
        params.push_back(std::make_shared<const common::snmp::SnmpGetParam>(
            smi::OID::of({1, 3, 6, 1, 4, 1, 2435, 2, 3, 9, 4, 2, 1, 5, 5, i, 0})));
    for (std::uint32_t i = 0; i < 5; ++i)
        params.push_back(std::make_shared<const common::snmp::SnmpWalkParam>(
            smi::OID::of({1, 3, 6, 1, 2, 1, 43, 10 + i})));
    return std::make_shared<const v1::TaskData>(
        "bench-query", v1::TaskTypeReferences::QUERY(),
        std::make_shared<const client::ClientRequest>(params, config()));
}

std::shared_ptr<const v1::TaskResponse> walkResponse() {
    lang::Map::Builder values;
    values.reserve(10000);
    for (std::uint32_t i = 0; i < 10000; ++i) {
        Ref variable;
        if (i % 3 == 0)
            variable = smi::OctetString::fromString("ifDescr-" + std::to_string(i));
        else if (i % 3 == 1)
            variable = smi::Integer32::of(static_cast<std::int32_t>(i));
        else
            variable = smi::Counter32::of(i * 7);
        values.put(smi::OID::of({1, 3, 6, 1, 2, 1, 2, 2, 1, 2 + i % 3, i}), variable);
    }
    auto walk =
        std::make_shared<const common::snmp::SnmpWalkParam>(smi::OID::of({1, 3, 6, 1, 2, 1, 2, 2}));
    auto response = std::make_shared<const client::ClientResponse>(
        lang::Map::of({{walk, walk->getValidValue(values.build())}}), config());
    return std::make_shared<const v1::TaskResponse>("bench-walk", std::nullopt, response,
                                                    v1::TaskStateReferences::SUCCEEDED());
}

void BM_QueryEncode(benchmark::State& state) {
    const auto task = queryTask();
    std::size_t size = 0;
    for (auto _ : state) {
        auto bytes = TaskDataEncoder::serialize(task);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_QueryDecode(benchmark::State& state) {
    const auto bytes = TaskDataEncoder::serialize(queryTask());
    const TaskDataEncoder decoder;
    for (auto _ : state) benchmark::DoNotOptimize(decoder.decode(bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_WalkEncode(benchmark::State& state) {
    const auto response = walkResponse();
    std::size_t size = 0;
    for (auto _ : state) {
        auto bytes = TaskResponseEncoder::serialize(response);
        size = bytes.size();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void BM_WalkDecode(benchmark::State& state) {
    const auto bytes = TaskResponseEncoder::serialize(walkResponse());
    const TaskResponseEncoder decoder;
    for (auto _ : state) benchmark::DoNotOptimize(decoder.decode(bytes));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

BENCHMARK(BM_QueryEncode);
BENCHMARK(BM_QueryDecode);
BENCHMARK(BM_WalkEncode);
BENCHMARK(BM_WalkDecode);

// Keeps each benchmark's time per iteration for the comparison with the JDK.
class Recorder final : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                nanoseconds[run.benchmark_name()] =
                    run.GetAdjustedRealTime() * (run.time_unit == benchmark::kMicrosecond   ? 1e3
                                                 : run.time_unit == benchmark::kMillisecond ? 1e6
                                                                                            : 1.0);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> nanoseconds;
};

struct DecodeHeap {
    double peakRatio;          // peak heap during one decode / frame size
    std::int64_t allocations;  // heap allocations of one decode
};

template <class Decode>
DecodeHeap decodeHeap(const std::vector<std::uint8_t>& frame, Decode&& decode) {
    liveBytes = 0;
    peakBytes = 0;
    allocations = 0;
    counting = true;
    {
        auto value = decode(frame);
        benchmark::DoNotOptimize(value);
    }
    counting = false;
    return {static_cast<double>(peakBytes.load()) / static_cast<double>(frame.size()),
            allocations.load()};
}

}  // namespace

int main(int argc, char** argv) {
    double jdkSeconds = 2.0;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--jdk_seconds=", 14) == 0)
            jdkSeconds = std::atof(argv[i] + 14);
        else
            args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    Recorder recorder;
    benchmark::RunSpecifiedBenchmarks(&recorder);

    const auto queryFrame = TaskDataEncoder::serialize(queryTask());
    const auto walkFrame = TaskResponseEncoder::serialize(walkResponse());
    const DecodeHeap query =
        decodeHeap(queryFrame, [](const auto& f) { return TaskDataEncoder().decode(f); });
    const DecodeHeap walk =
        decodeHeap(walkFrame, [](const auto& f) { return TaskResponseEncoder().decode(f); });
    std::printf("\nframes: query %zu bytes, walk %zu bytes\n", queryFrame.size(), walkFrame.size());
    std::printf("decode peak heap / frame size: query %.1f, walk %.1f\n", query.peakRatio,
                walk.peakRatio);
    std::printf("decode heap allocations: query %lld, walk %lld\n",
                static_cast<long long>(query.allocations),
                static_cast<long long>(walk.allocations));

    if (jdkSeconds <= 0) return 0;
    if (!support::jdk::JavaPeer::available()) {
        std::printf("no JDK: comparison skipped\n");
        return 0;
    }
    const auto run =
        support::jdk::JavaPeer::get().run("peer.WireBench", {std::to_string(jdkSeconds)});
    if (run.exitCode != 0) {
        std::fprintf(stderr, "JDK benchmark failed: %s\n", run.err.c_str());
        return 1;
    }
    std::map<std::string, double> jdk;
    std::istringstream lines(run.out);
    std::string name;
    double ns = 0;
    std::size_t bytes = 0;
    while (lines >> name >> ns >> bytes) jdk[name] = ns;
    std::printf("\n%-14s %14s %14s %8s\n", "operation", "ours ns/op", "JDK ns/op", "ratio");
    for (const auto& [ours, theirs] :
         std::vector<std::pair<std::string, std::string>>{{"BM_QueryEncode", "queryEncode"},
                                                          {"BM_QueryDecode", "queryDecode"},
                                                          {"BM_WalkEncode", "walkEncode"},
                                                          {"BM_WalkDecode", "walkDecode"}}) {
        if (!recorder.nanoseconds.count(ours) || !jdk.count(theirs)) continue;
        std::printf("%-14s %14.0f %14.0f %7.1fx\n", theirs.c_str(), recorder.nanoseconds[ours],
                    jdk[theirs], jdk[theirs] / recorder.nanoseconds[ours]);
    }
    return 0;
}
