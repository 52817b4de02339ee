// The workbench highlights its input box on every redraw, up to the 16 KiB
// cap; a long answer is styled and folded line by line before it is printed.
#include <benchmark/benchmark.h>

#include <string>

#include "src/ui/canvas.hpp"
#include "src/ui/highlight.hpp"
#include "src/ui/lines.hpp"
#include "src/ui/print_lines.hpp"

namespace {

namespace ui = tessarin::ui;

/// A query of `bytes` bytes: sums of calls, powers and numbers.
std::string long_query(std::size_t bytes) {
    std::string out;
    while (out.size() + 40 < bytes) out += "integrate(sin(x)^2 * exp(-x), x) + 12 ";
    return out;
}

void BM_HighlightInputBox(benchmark::State& state) {
    const std::string text = long_query(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(ui::highlight::highlight(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_HighlightInputBox)->Arg(80)->Arg(4096)->Arg(16384);

/// A compact answer of `lines` lines: a result, labels, a numbered derivation
/// with quoted expressions, and some lines wider than the terminal.
std::string long_answer(int lines) {
    std::string out = "x^2/2\nstatus: partial (the limit of 5 credits ran out and was charged)";
    for (int i = 1; i < lines; ++i) {
        out += "\n  " + std::to_string(i) + ". apply `integrate(x^n, x) = x^(n+1)/(n+1)` to the term `x^" +
               std::to_string(i) + "`, then simplify the sum of the remaining terms once more";
    }
    return out;
}

void BM_CompactLinesThroughCanvas(benchmark::State& state) {
    const std::string text = long_answer(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        const auto lines = ui::lines::compact_lines(text, true);
        benchmark::DoNotOptimize(ui::canvas::print_canvas(lines, {100, true}));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CompactLinesThroughCanvas)->Arg(10)->Arg(1000);

void BM_StyledLinesText(benchmark::State& state) {
    const std::string text = long_answer(static_cast<int>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(ui::styled_lines_text(text, {80, true}));
}
BENCHMARK(BM_StyledLinesText)->Arg(1000);

}  // namespace
