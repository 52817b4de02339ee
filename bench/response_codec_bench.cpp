// Reading a large answer: thousands of derivation steps with explanations
// and bindings, two alternatives, messages and usage. Reports bytes per
// second for each form.

#include <benchmark/benchmark.h>

#include <string>

#include "protocol/response_codec.hpp"

using namespace tessarin::protocol;

namespace {

// Builds one step as JSON text; a negative `parent` leaves the field out. The raw strings need the
// `~` delimiter because the text itself contains `)"`, as in `exp(x), x)"`, which would end a
// plain raw string. Inside them `\\int` stays two backslashes, the JSON escape for one.
std::string step_json(int id, int parent) {
    const std::string n = std::to_string(id);
    std::string s = R"~({"id":)~" + n;
    if (parent >= 0) s += R"~(,"parent":)~" + std::to_string(parent);
    s += R"~(,"rule":"parts","on":{"input":"integrate(x^)~" + n + R"~(*exp(x), x)","tex":"\\int x^{)~" + n +
         R"~(} e^{x}\\,dx"},)~";
    s += R"~("to":{"input":"x*exp(x) - integrate(exp(x), x)","tex":"x e^{x} - \\int e^{x}\\,dx"},)~";
    s += R"~("bind":{"u":{"input":"x","tex":"x"},"dv":{"input":"exp(x)","tex":"e^{x}"}},)~";
    s += R"~("explanation":{"text":"Integrate by parts with `u = x` and `dv = exp(x)`.",)~"
         R"~("tex":"Integrate by parts with $u = x$.","why":{"text":"A polynomial times an exponential."}}})~";
    return s;
}

// Chains the steps: the first has no parent and each later one names the step before it. With
// count 3 and first_id 10 the ids are 10, 11 and 12, with parents none, 10 and 11. A count of 0
// gives `[]`.
std::string steps_json(int count, int first_id) {
    std::string s = "[";
    for (int i = 0; i < count; ++i) {
        if (i) s += ',';
        s += step_json(first_id + i, i ? first_id + i - 1 : -1);
    }
    return s + "]";
}

std::string large_answer(int steps) {
    std::string s =
        R"~({"id":"q_bench","status":"solved","result":{"input":"x*exp(x) - exp(x)","tex":"x e^{x} - e^{x}"},)~";
    s += R"~("methods":[{"id":"parts"},{"id":"table"}],"check":{"kind":"exact_residual"},)~";
    s += R"~("effort":{"level":"deep","cut":false},"steps":{"verified":true,"check":{"kind":"numeric","points":64},)~";
    s += R"~("items":)~" + steps_json(steps, 1);
    s += R"~(,"task":"integrate","answer":{"input":"x*exp(x) - exp(x)"},"assumptions":[{"input":"x > 0"}],)~";
    s += R"~("explanation_version":3,"alternatives":[)~";
    // The id ranges are kept apart. For 5000 steps the main list takes 1 to 5000, this alternative
    // 5001 to 6250 and the next one 10000 to 11249, which makes 7500 steps in all.
    s += R"~({"method":"tabular","items":)~" + steps_json(steps / 4, steps + 1) +
         R"~(,"answer":{"input":"(x-1)*exp(x)"}},)~";
    s += R"~({"method":"series","items":)~" + steps_json(steps / 4, 2 * steps) + R"~(}],"method":"parts"},)~";
    s += R"~("steps_available":true,"messages":[{"head":"note","text":"simplified"}],)~";
    s += R"~("usage":{"credits":812.5,"balance":1187.5,"notice":{"kind":"credits_low","below_percent":25,)~"
         R"~("left":1187.5,"allowance":5000,"resets_at":"2026-01-01T00:00:00Z"}}})~";
    return s;
}

// Built on the first call and then shared by the benchmarks below, which fetch it before their
// loops so that building it is not timed.
const std::string& answer() {
    static const std::string text = large_answer(5000);
    return text;
}

void BM_ReadFromText(benchmark::State& state) {
    const std::string& text = answer();
    for (auto _ : state) {
        // A new reader for each pass, so that every pass starts at the beginning of the text.
        auto r = JsonReader::from_bytes(text);
        auto got = QueryResponse::read_from_text(r);
        // This does not leave the body: the rest of the pass still runs, and the loop ends at its
        // next check.
        if (!got) state.SkipWithError(got.error().message.c_str());
        benchmark::DoNotOptimize(got);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadFromText)->Unit(benchmark::kMillisecond);

// What the API client does: parse the body, then read the tree.
void BM_ParseThenReadFromValue(benchmark::State& state) {
    const std::string& text = answer();
    for (auto _ : state) {
        auto v = parse_json_text(text);
        // The tree is handed over by move and not used again, so both parsing and reading fall
        // inside the timed pass.
        auto got = QueryResponse::read_from_value(std::move(*v));
        if (!got) state.SkipWithError(got.error().message.c_str());
        benchmark::DoNotOptimize(got);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ParseThenReadFromValue)->Unit(benchmark::kMillisecond);

// The reading of an already parsed tree alone.
void BM_ReadFromParsedValue(benchmark::State& state) {
    const std::string& text = answer();
    const JsonValue parsed = *parse_json_text(text);
    for (auto _ : state) {
        state.PauseTiming();
        // Reading is given the tree to consume, so each pass needs its own copy of `parsed`. The
        // copy is made with the clock stopped; its destruction at the end of the pass is timed.
        JsonValue copy = parsed;
        state.ResumeTiming();
        auto got = QueryResponse::read_from_value(std::move(copy));
        if (!got) state.SkipWithError(got.error().message.c_str());
        benchmark::DoNotOptimize(got);
    }
    // No text is read in this loop. The length of the source text is used so that the rate
    // compares directly with the other benchmarks.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadFromParsedValue)->Unit(benchmark::kMillisecond);

// An answer event of the ask stream: buffered first, then read.
void BM_BufferThenReadFromContent(benchmark::State& state) {
    const std::string& text = answer();
    for (auto _ : state) {
        auto r = JsonReader::from_str(text);
        // The whole answer is first held as buffered content, which the next line moves into the
        // read; the time covers both steps.
        auto c = codec::content_from_text(r);
        auto got = QueryResponse::read_from_content(std::move(*c));
        if (!got) state.SkipWithError(got.error().message.c_str());
        benchmark::DoNotOptimize(got);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_BufferThenReadFromContent)->Unit(benchmark::kMillisecond);

}  // namespace
