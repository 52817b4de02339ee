// Parsing response bodies into a value tree: our scanner against nlohmann's
// own parser on the same input, in the same run.
#include <benchmark/benchmark.h>

#include <string>

#include "protocol/json_value.hpp"

using tessarin::protocol::JsonValue;

namespace {

// A query response with a long derivation: steps with TeX renderings
// (escapes), bindings, explanations and numbers, grown to about 16 MiB.
const std::string& large_response() {
    // The lambda runs once, on the first call, and later calls return the same string, so both
    // parsers read identical bytes.
    static const std::string body = [] {
        std::string s =
            R"~({"id":"q_01HZX3","status":"solved","result":{"input":"x*exp(x) - exp(x) + C","tex":"x e^{x} - e^{x} + C"},)~"
            R"~("methods":[{"id":"integration_by_parts"}],"check":{"kind":"exact_residual","points":12},)~"
            R"~("effort":{"level":"standard","cut":false,"lifts_at":null},"steps":{"verified":true,"truncated":false,"items":[)~";
        // Size is tested before each step is added, so the body ends past 16 MiB by less than one
        // step plus the closing text. Parents form a tree with three children per node: step 7
        // hangs under step 2, and step 0 names itself.
        for (int i = 0; s.size() < (std::size_t{16} << 20); ++i) {
            if (i) s += ',';
            s +=
                R"~({"id":)~" + std::to_string(i) + R"~(,"parent":)~" + std::to_string(i / 3) +
                R"~(,"rule":"integration_by_parts","method":"ibp","on":{"input":"integrate(x*exp(x), x)",)~"
                R"~("tex":"\\int x e^{x}\\,\\mathrm{d}x"},"to":{"input":"x*exp(x) - integrate(exp(x), x)",)~"
                R"~("tex":"x e^{x} - \\int e^{x}\\,\\mathrm{d}x"},"bind":{"u":{"input":"x"},"dv":{"input":"exp(x)"}},)~"
                R"~("explanation":{"text":"Choose u = x and dv = e\u02e3 dx, so du = dx.","why":{"text":"LIATE order"}},)~"
                R"~("weights":[0.5,1.25e-3,-7,12345678901],"ok":true,"note":null})~";
        }
        // Closes the items array and the steps object opened in the header, then the root object.
        s += R"~(]},"steps_available":true,"messages":[],"error":null,"usage":{"credits":12.5,"balance":987.25}})~";
        return s;
    }();
    return body;
}

// An account page's worth of small records: 30,000 usage rows.
const std::string& small_records() {
    static const std::string body = [] {
        std::string s = R"~({"rows":[)~";
        // The remainders vary the fields while keeping them valid: row 100 gets day 10, channel
        // interactive, credits 3.5 and count 9. Days run from 10 to 29, so they need no zero
        // padding.
        for (int i = 0; i < 30000; ++i) {
            if (i) s += ',';
            s += R"~({"day":"2026-11-)~" + std::to_string(10 + i % 20) + R"~(","channel":")~" +
                 (i % 2 ? "api" : "interactive") + R"~(","kind":"query","credits":)~" + std::to_string(i % 97) + ".5" +
                 R"~(,"count":)~" + std::to_string(i % 13) + "}";
        }
        s += "]}";
        return s;
    }();
    return body;
}

// The value is destroyed within each iteration, so freeing the tree counts towards the time here
// and in run_nlohmann alike.
void run_ours(benchmark::State& state, const std::string& body) {
    for (auto _ : state) {
        auto v = tessarin::protocol::parse_json_text(body);
        if (!v) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(v);
    }
    // Reported as bytes per second, which lets inputs of different sizes be compared.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

// No check of the result is needed: with its default arguments this parser throws on malformed
// input.
void run_nlohmann(benchmark::State& state, const std::string& body) {
    for (auto _ : state) {
        auto v = JsonValue::parse(body);
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

// The body is built while the argument is evaluated, before the timed loop starts.
void BM_LargeResponse_Ours(benchmark::State& s) { run_ours(s, large_response()); }
void BM_LargeResponse_Nlohmann(benchmark::State& s) { run_nlohmann(s, large_response()); }
void BM_SmallRecords_Ours(benchmark::State& s) { run_ours(s, small_records()); }
void BM_SmallRecords_Nlohmann(benchmark::State& s) { run_nlohmann(s, small_records()); }

}  // namespace

BENCHMARK(BM_LargeResponse_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LargeResponse_Nlohmann)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallRecords_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmallRecords_Nlohmann)->Unit(benchmark::kMillisecond);
