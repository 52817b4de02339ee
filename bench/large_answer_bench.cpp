// The in-process cost of a large answer per step, without start-up or the
// exchange: the body read with its steps indexed and rendered as compact
// text, against the same body checked and copied as JSON. Lines and pieces
// go nowhere. Counts of 250, 1,000 and 4,000 wordy steps (about 1.1 kB each)
// show how the time grows with the body.
#include <benchmark/benchmark.h>

#include <string>

#include "assist/render/indexed_lists.hpp"
#include "assist/render/query_text.hpp"
#include "platform/secret_mask.hpp"
#include "protocol/json_copy.hpp"
#include "protocol/json_writer.hpp"
#include "protocol/response_codec.hpp"
#include "protocol/answer_index.hpp"
#include "protocol/safe_copy.hpp"

namespace {

using namespace tessarin;

// Written as the service writes an answer: fractions, text past ASCII,
// strings with escapes.
std::string wordy_body(int count) {
    const std::string expr = "x^2 + 2*x*sin(x)*cos(x) - 3/(x+1) + exp(-x^2)*log(1+x) ";
    auto times = [&](int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += expr;
        return out;
    };
    std::string items;
    for (int i = 1; i <= count; ++i) {
        if (i > 1) items += ',';
        items += "{\"id\":" + std::to_string(i);
        if (i > 4) items += ",\"parent\":" + std::to_string((i - 1) / 4);
        items += ",\"rule\":\"integrate.substitution\",\"on\":{\"input\":\"" + times(4) + "\",\"tex\":\"" + times(3) +
                 "\"},\"to\":{\"input\":\"" + times(4) +
                 "\"},\"bind\":{\"u\":{\"input\":\"sin(x)\",\"tex\":\"\\\\sin x\"},\"v\":{\"input\":\"cos(x)\"}},"
                 "\"explanation\":{\"text\":\"Substitute \\\"u\\\" = sin(x), u ≠ 0, in " +
                 times(3) + "\",\"why\":{\"text\":\"it simplifies " + expr + "\"}}}";
    }
    return R"({"id":"q_bench","status":"solved","result":{"input":"x^2/2"},"effort":{"level":"standard","cut":false},)"
           R"("steps":{"verified":true,"items":[)" +
           items + R"(]},"steps_available":true,"usage":{"credits":0.4,"balance":987.25}})";
}

void BM_LargeAnswerText(benchmark::State& state) {
    const std::string body = wordy_body(static_cast<int>(state.range(0)));
    assist::RenderOptions options;
    options.query = "integrate(x, x)";
    using tessarin::protocol::ShowPart;
    options.sections = {ShowPart::result, ShowPart::tex, ShowPart::status, ShowPart::notes, ShowPart::steps};
    options.errors = options.status_if_unsolved = options.steps_requested = true;
    for (auto _ : state) {
        std::string text = body;
        auto indexed = protocol::read_indexed_answer(text, true);
        protocol::make_terminal_safe(indexed->record, "tsk_secret");
        const assist::IndexedLists lists(indexed->index, "tsk_secret");
        std::size_t bytes = 0;
        assist::write_query_text(indexed->record, options, &lists.lists(),
                                 [&bytes](std::string_view line) { bytes += line.size() + 1; });
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(body.size()));
}
BENCHMARK(BM_LargeAnswerText)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

void BM_LargeAnswerJson(benchmark::State& state) {
    const std::string body = wordy_body(static_cast<int>(state.range(0)));
    // As the program masks: the search built once for every string.
    const platform::SecretMask secret("tsk_secret");
    const protocol::JsonStringMap mask = [&secret](std::string_view text) { return secret(text); };
    for (auto _ : state) {
        std::string text = body;
        auto indexed = protocol::read_indexed_answer(text, false);
        std::string out;
        std::size_t bytes = 0;
        if (protocol::json_names_kept(indexed->index->text, mask)) {
            protocol::copy_json_text(indexed->index->text, false, mask, out, 64 * 1024, [&bytes](std::string& piece) {
                bytes += piece.size();
                piece.clear();
                return true;
            });
        }
        benchmark::DoNotOptimize(bytes += out.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(body.size()));
}
BENCHMARK(BM_LargeAnswerJson)->Arg(250)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace
