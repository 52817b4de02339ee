// Cost of the built-in name look-ups: batches of one million look-ups over a
// mix of built-in names, other vocabulary words and unknown names. The
// "per_lookup" counter is the time of one look-up.

#include <benchmark/benchmark.h>

#include <string>
#include <string_view>
#include <vector>

#include "syntax/builtins.hpp"
#include "syntax/usage.hpp"

namespace {

using namespace tessarin::syntax;

constexpr std::size_t kBatch = 1'000'000;

// Every built-in name, plus as many names the table does not hold.
const std::vector<std::string>& mixed_names() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const BuiltinFunction& f : builtin_functions()) {
            out.emplace_back(f.name);
            out.push_back(std::string(f.name) + "_x");
        }
        for (std::string_view w : {"x", "y", "t", "pi", "infinity", "otherwise", "method", "tg", "automatic", "Sin"}) {
            out.emplace_back(w);
        }
        return out;
    }();
    return names;
}

template <typename Lookup>
void run_batch(benchmark::State& state, Lookup lookup) {
    const auto& names = mixed_names();
    std::size_t at = 0;
    for (auto _ : state) {
        for (std::size_t n = 0; n < kBatch; ++n) {
            benchmark::DoNotOptimize(lookup(names[at]));
            if (++at == names.size()) at = 0;
        }
    }
    state.counters["per_lookup"] = benchmark::Counter(
        static_cast<double>(kBatch), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_LookupBuiltin(benchmark::State& state) {
    run_batch(state, [](std::string_view s) { return lookup_builtin(s); });
}
BENCHMARK(BM_LookupBuiltin)->Unit(benchmark::kMillisecond);

void BM_IsReservedName(benchmark::State& state) {
    run_batch(state, [](std::string_view s) { return is_reserved_name(s); });
}
BENCHMARK(BM_IsReservedName)->Unit(benchmark::kMillisecond);

void BM_LookupBuiltinOverload(benchmark::State& state) {
    run_batch(state, [](std::string_view s) { return lookup_builtin_overload(s, 2); });
}
BENCHMARK(BM_LookupBuiltinOverload)->Unit(benchmark::kMillisecond);

void BM_ArityBounds(benchmark::State& state) {
    run_batch(state, [](std::string_view s) { return arity_bounds(s); });
}
BENCHMARK(BM_ArityBounds)->Unit(benchmark::kMillisecond);

void BM_UsageSummary(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(usage_summary("heun_connection_data", 4, 6));
    }
}
BENCHMARK(BM_UsageSummary);

}  // namespace
