// Cost of one exchange over a kept-alive loopback connection: the client's own work (pool
// lease, transfer set-up, head parsing, decoding) on top of the server's answer.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/http/HttpClient.h"
#include "support/http/Compression.h"
#include "support/http/TestHttpServer.h"

namespace {

using platform::http::HttpClient;
using platform::http::Request;
using support::http::RecordedRequest;
using support::http::Reply;
using support::http::TestHttpServer;

TestHttpServer& server() {
    static TestHttpServer instance(TestHttpServer::routes({
        {"/small", Reply::of(200, "ok", {{"Content-Type", "text/plain"}})},
        {"/page", Reply::of(200, std::string(64 * 1024, 'p'))},
        {"/gzip", Reply::of(200, support::http::gzip(std::string(64 * 1024, 'p')),
                            {{"Content-Encoding", "gzip"}})},
    }));
    return instance;
}

void exchange(benchmark::State& state, const char* path) {
    static HttpClient client;
    Request request;
    request.url = server().url(path);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto response = client.execute(request);
        bytes += response.body->size();
        benchmark::DoNotOptimize(response.status);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_SmallAnswer(benchmark::State& state) {
    exchange(state, "/small");
}
void BM_Page64KiB(benchmark::State& state) {
    exchange(state, "/page");
}
void BM_GzipPage64KiB(benchmark::State& state) {
    exchange(state, "/gzip");
}

BENCHMARK(BM_SmallAnswer)->UseRealTime();
BENCHMARK(BM_SmallAnswer)->Threads(2)->UseRealTime();
BENCHMARK(BM_Page64KiB)->UseRealTime();
BENCHMARK(BM_GzipPage64KiB)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
