// The appearance accessor lies on the path of every styled piece of output,
// several times a line: one read lock and one reference, from one thread and
// from several at once; and the escape sequence of a typical style.
#include <benchmark/benchmark.h>

#include "src/ui/appearance.hpp"

namespace {

namespace look = tessarin::ui::appearance;

void BM_Accessor(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(&look::appearance());
}
BENCHMARK(BM_Accessor)->ThreadRange(1, 8);

void BM_ClassStyle(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(look::class_style(tessarin::assist::TokenClass::Function));
}
BENCHMARK(BM_ClassStyle);

void BM_SgrOfRgbBold(benchmark::State& state) {
    tessarin::ui::TextStyle style;
    style.fg = tessarin::ui::TermColor::from_rgb(255, 179, 102);
    style.add = tessarin::ui::Modifier::bold;
    for (auto _ : state) benchmark::DoNotOptimize(tessarin::term::style_sequence(style));
}
BENCHMARK(BM_SgrOfRgbBold);

}  // namespace
