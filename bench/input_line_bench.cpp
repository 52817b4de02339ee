// One key on the workbench's longest checked line (4096 bytes): the edit,
// the live check, the signature help and the completion menu, and the input
// box drawn; beside it, in the same run, the checker alone on its own thread
// with the large stack over the same text. Counters key_us and check_us are
// the means per key, ratio is key_us / check_us.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "assist/check.hpp"
#include "src/tui/app.hpp"
#include "src/tui/input_box.hpp"
#include "src/ui/appearance.hpp"
#include "syntax/big_stack.hpp"

namespace {

using namespace tessarin;
using term::KeyCode;

constexpr std::size_t kLineBytes = 4096;

// An open call with a word of two letters at the end, so that the signature
// help and the menu have work; one more letter makes it 4096 bytes.
std::string long_line() {
    std::string line = "integrate(";
    const std::string piece = "x^2 + sin(x)*cos(x) - ";
    while (line.size() + piece.size() + 2 < kLineBytes - 1) line += piece;
    line += std::string(kLineBytes - 1 - 2 - line.size(), ' ');
    return line + "ex";
}

// The check as the program runs it: on a thread of its own with the parser's stack.
auto checked_on_big_stack(const std::string& text) {
    return syntax::call_with_stack(syntax::kParserStackBytes, [&text] { return assist::check_query(text); });
}

struct KeyBench {
    tui::App app;
    term::Buffer buffer{term::Rect(0, 0, 100, 3)};
    bool typed = false;

    KeyBench() {
        app.input.line = long_line();
        app.input.cursor = app.input.line.size();
        app.input.check_line();
    }

    // Types "p" and takes it back on alternate keys: the line is 4095 and
    // 4096 bytes long, both checked.
    void key() {
        if (typed) {
            app.input.edit_line(app, KeyCode::backspace, 0, false, false);
        } else {
            app.input.edit_line(app, KeyCode::character, U'p', false, false);
        }
        typed = !typed;
        buffer.reset();
        app.click_regions.clear();
        benchmark::DoNotOptimize(
            tui::view::draw_input(buffer, app, term::Rect(0, 0, 100, 3), 0, false, ui::appearance::appearance()));
    }
};

void BM_KeyOnLongLine(benchmark::State& state) {
    KeyBench bench;
    for (auto _ : state) bench.key();
    state.counters["diagnostics"] = static_cast<double>(bench.app.input.diagnostics.size());
    state.counters["menu"] = static_cast<double>(bench.app.input.completions.size());
}
BENCHMARK(BM_KeyOnLongLine)->Unit(benchmark::kMicrosecond);

void BM_CheckOnBigStackOfLongLine(benchmark::State& state) {
    const std::string text = long_line() + "p";
    for (auto _ : state) benchmark::DoNotOptimize(checked_on_big_stack(text));
}
BENCHMARK(BM_CheckOnBigStackOfLongLine)->Unit(benchmark::kMicrosecond);

void BM_KeyBesideCheck(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    KeyBench bench;
    const std::string text = long_line() + "p";
    Clock::duration keys{};
    Clock::duration checks{};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        bench.key();
        const auto t1 = Clock::now();
        benchmark::DoNotOptimize(checked_on_big_stack(text));
        const auto t2 = Clock::now();
        keys += t1 - t0;
        checks += t2 - t1;
    }
    const auto n = static_cast<double>(state.iterations());
    const double key_us = std::chrono::duration<double, std::micro>(keys).count() / n;
    const double check_us = std::chrono::duration<double, std::micro>(checks).count() / n;
    state.counters["key_us"] = key_us;
    state.counters["check_us"] = check_us;
    state.counters["ratio"] = check_us > 0 ? key_us / check_us : 0;
}
BENCHMARK(BM_KeyBesideCheck)->Unit(benchmark::kMicrosecond);

}  // namespace
