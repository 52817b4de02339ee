// Message rendering, and what the first look-up in a process costs: parsing
// the whole catalogue into a bundle, then rendering one message from it.
#include <benchmark/benchmark.h>

#include "l10n/bundle.hpp"
#include "l10n/render.hpp"

namespace {

using tessarin::Text;

void BM_RenderMessageWithArguments(benchmark::State& state) {
    const auto text = Text::message("errors-batch-stopped").arg("line", 12).arg("unsent", 3).arg("next", 13);
    for (auto _ : state) benchmark::DoNotOptimize(tessarin::render_text_to_string(text));
}
BENCHMARK(BM_RenderMessageWithArguments);

void BM_RenderNestedMessage(benchmark::State& state) {
    const auto text = Text::message("errors-warning")
                          .arg("warning", Text::message("errors-io-read").arg("path", "/tmp/x").arg("error", "denied"));
    for (auto _ : state) benchmark::DoNotOptimize(tessarin::render_text_to_string(text));
}
BENCHMARK(BM_RenderNestedMessage);

void BM_FirstLookupWithCatalogueParse(benchmark::State& state) {
    for (auto _ : state) {
        const tessarin::l10n::Bundle bundle(tessarin::l10n::builtin_resources());
        benchmark::DoNotOptimize(tessarin::l10n::render_with(bundle, Text::message("help-cmd-query")));
    }
}
BENCHMARK(BM_FirstLookupWithCatalogueParse)->Unit(benchmark::kMicrosecond);

}  // namespace
