// Cost of the input line's editor services after an edit: completion with an
// empty prefix inside a call (every candidate matches, so every name is
// ranked and sorted) and signature help, each as a ratio to colouring the same
// input, timed in the same run.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string_view>

#include "assist/completion.hpp"
#include "assist/highlight.hpp"
#include "assist/signature_help.hpp"

namespace {

using namespace tessarin::assist;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kInCall = "solve([x^2 + y^2 = 1, y = 2*x - 1], [x, y], ";
constexpr std::string_view kKeywordArgument = "series(sin(x)/x, x = 0, order = ";

/// Seconds per call of `highlight_classes` on `text`, over at least 20 ms.
double highlight_seconds(std::string_view text) {
    std::uint64_t calls = 0;
    const auto start = Clock::now();
    auto elapsed = Clock::duration::zero();
    while (elapsed < std::chrono::milliseconds(20)) {
        for (int k = 0; k < 64; ++k, ++calls) benchmark::DoNotOptimize(highlight_classes(text));
        elapsed = Clock::now() - start;
    }
    return std::chrono::duration<double>(elapsed).count() / static_cast<double>(calls);
}

/// Runs `call` as the benchmark and reports its time per call as a multiple
/// of colouring `text`.
template <typename F>
void relative_to_highlight(benchmark::State& state, std::string_view text, F call) {
    const double baseline = highlight_seconds(text);
    const auto start = Clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(call());
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["x_highlight"] = seconds / static_cast<double>(state.iterations()) / baseline;
}

void BM_HighlightInCall(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(highlight_classes(kInCall));
}
BENCHMARK(BM_HighlightInCall)->Unit(benchmark::kMicrosecond);

void BM_CompleteEmptyPrefixInCall(benchmark::State& state) {
    relative_to_highlight(state, kInCall, [] { return complete_input(kInCall, kInCall.size(), Language::English); });
}
BENCHMARK(BM_CompleteEmptyPrefixInCall)->Unit(benchmark::kMicrosecond);

void BM_SignatureHelpAtKeyword(benchmark::State& state) {
    relative_to_highlight(state, kKeywordArgument,
                          [] { return signature_help(kKeywordArgument, kKeywordArgument.size(), Language::English); });
}
BENCHMARK(BM_SignatureHelpAtKeyword)->Unit(benchmark::kMicrosecond);

}  // namespace
