// An ask's answer of 16 MiB, words with mathematics every few words, made
// readable: the TeX pieces found and converted, against the terminal-safe
// copy that every answer gets anyway. `ratio` is the conversion's time over
// the copy's, both taken on the same text in the same iterations.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "platform/terminal_safe.hpp"
#include "src/ui/latex/convert.hpp"

namespace {

using namespace tessarin;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kAnswerBytes = std::size_t{16} << 20;

std::string wordy_answer() {
    const std::string paragraph =
        "The integral $\\int_0^1 x^2\\,dx = \\frac{1}{3}$ is finite, so the series with terms $a_n = "
        "\\frac{1}{n^2}$ converges for every $n \\in \\mathbb{N}$ and we may write\n"
        "$$\\sum_{n=1}^{\\infty} \\frac{1}{n^2} = \\frac{\\pi^2}{6}$$\n"
        "Its partial sums stay below $2$, the roots $\\sqrt[3]{8}$ and $\\sqrt{x+1}$ are real, and "
        "$\\alpha+\\beta \\le \\gamma$ holds for the vector $\\vec{v}$. It costs \\$5 or 10 credits.\n";
    std::string out;
    out.reserve(kAnswerBytes + paragraph.size());
    while (out.size() < kAnswerBytes) out += paragraph;
    return out;
}

void BM_ToUnicodeOverTerminalSafe(benchmark::State& state) {
    const std::string text = wordy_answer();
    double converting = 0;
    double copying = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        benchmark::DoNotOptimize(ui::latex::to_unicode(text));
        const auto converted = Clock::now();
        benchmark::DoNotOptimize(platform::terminal_safe(text));
        const auto copied = Clock::now();
        const double seconds = std::chrono::duration<double>(converted - start).count();
        converting += seconds;
        copying += std::chrono::duration<double>(copied - converted).count();
        state.SetIterationTime(seconds);
    }
    state.counters["ratio"] = converting / copying;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ToUnicodeOverTerminalSafe)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
