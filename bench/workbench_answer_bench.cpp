// One workbench frame at 200 x 60 showing a 1 MiB answer on the Result tab,
// beside what the query command does with the same answer: the rich card
// built from the cleaned answer and printed through the canvas at the same
// width; their ratio is the cost of the frame's layout around the card. And
// one frame of a running ask whose answer text has grown to 2 MiB, after one
// more piece of it came: what a frame costs while an answer streams in.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "protocol/safe_copy.hpp"
#include "src/tui/app.hpp"
#include "src/tui/frame.hpp"
#include "src/ui/appearance.hpp"
#include "src/ui/canvas.hpp"
#include "src/ui/rich_answer.hpp"

namespace {

using namespace tessarin;

protocol::QueryResponse big_answer() {
    protocol::QueryResponse response;
    response.status = protocol::Status::solved;
    std::string input;
    while (input.size() < (1u << 20)) input += "x^2 + 2*x*sin(x) - 3/(x+1) + ";
    input += "1";
    response.result = protocol::Rendered{input, std::nullopt};
    response.usage.credits = 3;
    return response;
}

constexpr std::uint16_t kAnswerColumns = 200;
constexpr std::uint16_t kAnswerRows = 60;

// An app that shows `entry` with its text on the line; frames of it, each
// after `before` ran.
template <class Before>
void draw_frames(benchmark::State& state, tui::HistoryEntry entry, Before before) {
    tui::App app;
    app.input.line = entry.query;
    app.list.entries.push_back(std::move(entry));
    app.list.shown = 0;
    const auto& look = ui::appearance::appearance();
    term::Buffer buffer(term::Rect(0, 0, kAnswerColumns, kAnswerRows));
    for (auto _ : state) {
        before();
        buffer.reset();
        term::Frame frame{buffer, std::nullopt};
        tui::draw_frame(frame, app, 0, look);
        benchmark::DoNotOptimize(buffer.cells().data());
    }
}

void BM_WorkbenchFrameBigAnswer(benchmark::State& state) {
    tui::HistoryEntry entry;
    entry.query = "x";
    entry.outcome.value = tui::EntryOutcome::Answer{std::make_unique<protocol::QueryResponse>(big_answer())};
    draw_frames(state, std::move(entry), [] {});
}
BENCHMARK(BM_WorkbenchFrameBigAnswer)->Unit(benchmark::kMillisecond);

void BM_WorkbenchFrameStreamingAsk(benchmark::State& state) {
    tui::HistoryEntry entry;
    entry.query = "why?";
    entry.ask = true;
    auto outcome = std::make_unique<ask::AskOutcome>();
    ask::AskOutcome& streamed = *outcome;
    while (streamed.text.size() < (2u << 20)) streamed.text += "The integral of $x^2$ is $x^3/3$, by the power rule.\n";
    entry.outcome.value = tui::EntryOutcome::Ask{std::move(outcome)};
    draw_frames(state, std::move(entry), [&streamed] {
        streamed.text += "more words ";
        if (streamed.text.size() % 7 == 0) streamed.text += '\n';
    });
}
BENCHMARK(BM_WorkbenchFrameStreamingAsk)->Unit(benchmark::kMillisecond);

void BM_QueryCommandBigAnswer(benchmark::State& state) {
    const protocol::QueryResponse response = big_answer();
    assist::RenderOptions options;
    options.query = "x";
    using tessarin::protocol::ShowPart;
    options.sections = {ShowPart::result, ShowPart::status, ShowPart::notes};
    options.errors = options.status_if_unsolved = true;
    // The answer width the frame gives its body at this size.
    const ui::appearance::CanvasOptions canvas{.width = 97, .colour = true};
    for (auto _ : state) {
        const protocol::QueryResponse clean = protocol::terminal_safe_response(response);
        const auto card = ui::rich_answer(clean, options, true, canvas.width);
        const std::string text = ui::canvas::print_canvas(ui::rich_page(card), canvas);
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_QueryCommandBigAnswer)->Unit(benchmark::kMillisecond);

}  // namespace
