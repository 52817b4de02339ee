// The local checker: a typical query, the largest query the client sends
// (61,440 bytes), and the first call of a process, which also builds the
// built-in index, the function catalogue and the name index of suggestions.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "assist/catalog.hpp"
#include "assist/check.hpp"
#include "assist/names.hpp"
#include "src/checker/check_bridge.hpp"
#include "syntax/big_stack.hpp"

// Every heap allocation of the process is counted, so each case can report
// how many one check makes.
std::atomic<std::size_t> g_allocations{0};

void* operator new(std::size_t n) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace tessarin::assist;
using tessarin::checker::run_checker;

/// Runs the check of `text` and reports its allocations per check and bytes.
void check_text(benchmark::State& state, const std::string& text) {
    const std::size_t before = g_allocations.load();
    for (auto _ : state) benchmark::DoNotOptimize(check_query(text));
    const auto made = static_cast<double>(g_allocations.load() - before);
    state.counters["allocs"] = benchmark::Counter(made / static_cast<double>(state.iterations()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

constexpr std::size_t kLargestQuery = 61440;

// Statements of everyday shape, mistakes included, one per line.
std::string mixed_query(std::size_t bytes) {
    static const char* const kLines[] = {
        "integrate(x*exp(x), x)\n",
        "solve([x^2 + y^2 = 1, y = 2x - 1], [x, y], domain = real)\n",
        "limit(sin(x)/x, x = 0, direction = left); series(1/(1 - x), x = 0, order = 8)\n",
        "f(x) := x^3 - 2*x + 1; f'(2) >= 0\n",
        "Sin[x]^2 + Cos[x]^2 + limt(1/x, x = 0) + dy/dx\n",
        "a = 2; integrate(x^2, x, 0, 1)\n",
    };
    std::string out;
    for (std::size_t k = 0;; ++k) {
        const std::string_view line = kLines[k % std::size(kLines)];
        if (out.size() + line.size() > bytes) break;
        out += line;
    }
    return out;
}

// Runs first (registration order): the one call that pays for the tables.
void BM_CheckFirstCall(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(check_query("limt(sin(x)/x, x = 0)"));
}
BENCHMARK(BM_CheckFirstCall)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);

// What the first call spends on the catalogue, built anew each time.
void BM_FirstCallCatalog(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(build_catalog());
}
BENCHMARK(BM_FirstCallCatalog)->Unit(benchmark::kMillisecond);

void BM_CheckTypical(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(check_query("integrate(x*exp(x), x)"));
}
BENCHMARK(BM_CheckTypical)->Unit(benchmark::kMicrosecond);

// A misspelt name: the suggestions are ranked over the whole name index.
void BM_CheckTypicalMisspelt(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(check_query("limt(sin(x)/x, x = 0)"));
}
BENCHMARK(BM_CheckTypicalMisspelt)->Unit(benchmark::kMicrosecond);

// As the program calls it: on a thread of its own with the large stack.
void BM_CheckTypicalOnBigStack(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(tessarin::syntax::call_with_stack(
            tessarin::syntax::kParserStackBytes, [] { return check_query("integrate(x*exp(x), x)"); }));
    }
}
BENCHMARK(BM_CheckTypicalOnBigStack)->Unit(benchmark::kMicrosecond);

void BM_CheckLargest(benchmark::State& state) { check_text(state, mixed_query(kLargestQuery)); }
BENCHMARK(BM_CheckLargest)->Unit(benchmark::kMillisecond);

// A long sum of calls of several functions, one statement, padded with blanks
// to the largest size.
std::string long_sum_of_calls(std::size_t bytes) {
    static const char* const kTerms[] = {"sin(x)", "cos(2*x)", "exp(-x^2)", "log(1 + x)", "sqrt(x)", "tan(x/2)"};
    std::string out = kTerms[0];
    for (std::size_t k = 1;; ++k) {
        const std::string_view term = kTerms[k % std::size(kTerms)];
        if (out.size() + 3 + term.size() > bytes) break;
        out += " + ";
        out += term;
    }
    out.append(bytes - out.size(), ' ');
    return out;
}

void BM_CheckLongSumOfCalls(benchmark::State& state) { check_text(state, long_sum_of_calls(kLargestQuery)); }
BENCHMARK(BM_CheckLongSumOfCalls)->Unit(benchmark::kMillisecond);

// The same as the program checks it: on the large stack, its tokens and nodes
// mapped in by the waiting thread meanwhile.
void BM_CheckLongSumOfCallsAsTheProgramDoes(benchmark::State& state) {
    const std::string text = long_sum_of_calls(kLargestQuery);
    for (auto _ : state) benchmark::DoNotOptimize(run_checker(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CheckLongSumOfCallsAsTheProgramDoes)->Unit(benchmark::kMillisecond);

// The largest query made only of calls of distinct unknown names: the token
// pass's worst case (64 ranked names, then the cap).
void BM_CheckLargestUnknownNames(benchmark::State& state) {
    std::string text;
    for (std::size_t i = 0; text.size() + 16 < kLargestQuery; ++i) text += "zq" + std::to_string(i) + "q(1); ";
    check_text(state, text);
}
BENCHMARK(BM_CheckLargestUnknownNames)->Unit(benchmark::kMillisecond);

}  // namespace
