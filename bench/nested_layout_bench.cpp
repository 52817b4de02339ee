// Typesetting nested quotients (1+(1+…x)/2)/2 at growing depths, as the rich
// answer asks for them: stacked within 100 columns (a picture too tall to
// stack, then the one-line layout) and one-line only. The stacked picture of
// depth d would hold about 2d rows of about 5d columns; the stacked layout
// stops once it is taller than it may be, so both grow with d. The fitted
// complexity is printed after each family.
#include <benchmark/benchmark.h>

#include <string>

#include "src/ui/math/typeset.hpp"

namespace {

using namespace tessarin;

std::string nested_quotients(std::size_t depth) {
    std::string out;
    for (std::size_t i = 0; i < depth; ++i) out += "(1+";
    out += "x";
    for (std::size_t i = 0; i < depth; ++i) out += ")/2";
    return out;
}

void typeset_nested(benchmark::State& state, bool stacked) {
    const auto depth = static_cast<std::size_t>(state.range(0));
    const std::string text = nested_quotients(depth);
    for (auto _ : state) benchmark::DoNotOptimize(ui::math::typeset(text, 100, stacked));
    state.SetComplexityN(state.range(0));
}

// Deep texts are laid out on a thread of their own: wall time, not the
// benchmark thread's processor time.
void depths(benchmark::internal::Benchmark* b) { b->RangeMultiplier(2)->Range(50, 400)->UseRealTime()->Complexity(); }

void BM_NestedQuotientsStacked(benchmark::State& state) { typeset_nested(state, true); }
BENCHMARK(BM_NestedQuotientsStacked)->Apply(depths)->Unit(benchmark::kMillisecond);

void BM_NestedQuotientsOneLine(benchmark::State& state) { typeset_nested(state, false); }
BENCHMARK(BM_NestedQuotientsOneLine)->Apply(depths)->Unit(benchmark::kMicrosecond);

}  // namespace
