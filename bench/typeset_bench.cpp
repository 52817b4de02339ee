// Typesetting a result against parsing the same text, both in the same
// iterations: `ratio` is the typesetting's time over the parse's. A typical
// result, a 4096-byte product of many factors, whose layout builds one box
// factor by factor (quadratic if each step copied what is built), and chains
// of divisions a/a/…/a, each of which stacks the picture so far as its
// numerator (quadratic if the stacked layout went on past the tallest
// picture it keeps).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <string>

#include "src/ui/math/typeset.hpp"
#include "syntax/parser.hpp"

namespace {

using namespace tessarin;
using Clock = std::chrono::steady_clock;

std::string typical_result() {
    return "x^2*exp(x)/2 - x*exp(x) + integrate(sin(t)^2, t = 0..pi) + sqrt(x + 1)/(x - 1)";
}

/// Factors a1*a2*... up to the longest text that is typeset.
std::string long_product() {
    std::string out = "a1";
    for (int k = 2;; ++k) {
        const std::string factor = "*a" + std::to_string(k);
        if (out.size() + factor.size() > ui::math::kMaxTypesetBytes) break;
        out += factor;
    }
    return out;
}

void typeset_over_parse(benchmark::State& state, const std::string& text, bool stacked) {
    double typesetting = 0;
    double parsing = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(ui::math::typeset(text, 100, stacked));
        const auto typeset = Clock::now();
        benchmark::DoNotOptimize(syntax::parse_query(text));
        const auto parsed = Clock::now();
        const double seconds = std::chrono::duration<double>(typeset - start).count();
        typesetting += seconds;
        parsing += std::chrono::duration<double>(parsed - typeset).count();
        state.SetIterationTime(seconds);
    }
    state.counters["ratio"] = typesetting / parsing;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_TypesetTypicalResult(benchmark::State& state) { typeset_over_parse(state, typical_result(), true); }
BENCHMARK(BM_TypesetTypicalResult)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_TypesetLongProduct(benchmark::State& state) { typeset_over_parse(state, long_product(), true); }
BENCHMARK(BM_TypesetLongProduct)->UseManualTime()->Unit(benchmark::kMicrosecond);

std::string division_chain(std::size_t divisions) {
    std::string out = "a";
    for (std::size_t k = 0; k < divisions; ++k) out += "/a";
    return out;
}

void BM_TypesetDivisionChain(benchmark::State& state) {
    typeset_over_parse(state, division_chain(static_cast<std::size_t>(state.range(0))), true);
}
BENCHMARK(BM_TypesetDivisionChain)->Arg(300)->Arg(1000)->Arg(2000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
