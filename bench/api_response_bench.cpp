/*
 * Times two steps of handling a service response: collecting a body that arrives in chunks up to
 * the size cap, and reading the headers of a 429 answer. Inputs are built before the timed loops,
 * so only the response code and its own allocations are measured.
 */
#include <string>

#include <benchmark/benchmark.h>

#include "platform/clock.hpp"
#include "src/api/response.hpp"

namespace {

using namespace tessarin;

// A whole 16 MiB answer arriving in 16 KiB chunks, as libcurl hands it over.
void BM_CollectCappedBody(benchmark::State& state) {
    platform::ManualClock clock;
    const std::string chunk(16 * 1024, 'x');
    for (auto _ : state) {
        // A fresh collector for each iteration, as a reused one would carry the previous body
        // along.
        api::BodyCollector sink(clock);
        sink.on_head(api::ResponseHead{200, {}, std::nullopt});
        // With a 16 MiB cap and 16 KiB chunks this makes 1024 calls. The chunk size must divide
        // the cap, or the byte count reported below would be too high.
        for (std::uint64_t n = 0; n < api::MAX_BODY_BYTES / chunk.size(); ++n) sink.on_data(chunk);
        benchmark::DoNotOptimize(sink.body().data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * api::MAX_BODY_BYTES));
}
BENCHMARK(BM_CollectCappedBody)->Unit(benchmark::kMillisecond);

void BM_ReadResponseHeaders(benchmark::State& state) {
    api::ResponseHead head;
    head.status = 429;
    // Retry-After uses the date form, 30 seconds after Date, instead of a plain count of seconds.
    head.headers = {{"Date", "Tue, 15 Dec 2026 04:00:00 GMT"},
                    {"Content-Type", "application/json; charset=utf-8"},
                    {"Content-Length", "120"},
                    {"Retry-After", "Tue, 15 Dec 2026 04:00:30 GMT"},
                    {"X-Tessarin-Min-Cli", "0.1.0"},
                    {"Server", "edge"}};
    for (auto _ : state) benchmark::DoNotOptimize(api::read_response_headers(head, 1'797'220'800));
}
BENCHMARK(BM_ReadResponseHeaders);

}  // namespace
