// Reading one 16 MiB answer event of an ask: pushed in 16 KiB pieces, as the
// network hands a body over, against the same bytes pushed at once. Each
// iteration times both, one after the other, so the ratio compares runs
// under the same load; a framer that searched the whole buffer again on
// every piece would make it grow with the size of the event.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>

#include "src/ask/event_stream.hpp"

namespace {

constexpr std::size_t kEventBytes = std::size_t{16} << 20;
constexpr std::size_t kPieceBytes = std::size_t{16} << 10;

// An answer event whose response carries a long derivation, to about 16 MiB.
const std::string& answer_event() {
    static const std::string bytes = [] {
        std::string s = R"(data: {"type":"answer","id":1,"response":{"id":"q_bench","status":"solved",)"
                        R"("result":{"input":"x*exp(x) - exp(x) + C","tex":"x e^{x} - e^{x} + C"},)"
                        R"("effort":{"level":"standard","cut":false},"steps":{"verified":true,"items":[)";
        const std::string tail = R"(]},"steps_available":true,"usage":{"credits":12.5}}})";
        for (int i = 1; s.size() + tail.size() + 2 < kEventBytes; ++i) {
            if (i > 1) s += ',';
            s += R"~({"id":)~" + std::to_string(i) +
                 R"~(,"rule":"integrate.by_parts","on":{"input":"integrate(x*exp(x), x)",)~"
                 R"~("tex":"\\int x e^{x}\\,\\mathrm{d}x"},"to":{"input":"x*exp(x) - integrate(exp(x), x)"},)~"
                 R"~("explanation":{"text":"Choose u = x and dv = e\u02e3 dx, so du = dx."}})~";
        }
        return s + tail + "\n\n";
    }();
    return bytes;
}

using Clock = std::chrono::steady_clock;

std::size_t read_whole(std::string_view body) {
    tessarin::ask::EventStream stream;
    return stream.push(body).size() + stream.finish().size();
}

std::size_t read_in_pieces(std::string_view body) {
    tessarin::ask::EventStream stream;
    std::size_t events = 0;
    for (std::size_t at = 0; at < body.size(); at += kPieceBytes)
        events += stream.push(body.substr(at, std::min(kPieceBytes, body.size() - at))).size();
    return events + stream.finish().size();
}

void BM_AnswerEventInPieces(benchmark::State& state) {
    const std::string& body = answer_event();
    // Untimed first reads, so that neither side pays for the first touch of its memory.
    if (read_whole(body) != 1 || read_in_pieces(body) != 1) state.SkipWithError("the answer event did not read");
    double whole_seconds = 0;
    double pieces_seconds = 0;
    bool pieces_first = false;
    for (auto _ : state) {
        // The two sides take turns at going first.
        const auto timed = [](auto read, std::string_view bytes) {
            const auto start = Clock::now();
            benchmark::DoNotOptimize(read(bytes));
            return std::chrono::duration<double>(Clock::now() - start).count();
        };
        double pieces = 0;
        double whole = 0;
        if (pieces_first) {
            pieces = timed(read_in_pieces, body);
            whole = timed(read_whole, body);
        } else {
            whole = timed(read_whole, body);
            pieces = timed(read_in_pieces, body);
        }
        pieces_first = !pieces_first;
        whole_seconds += whole;
        pieces_seconds += pieces;
        state.SetIterationTime(pieces);
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["whole_ms"] = 1000 * whole_seconds / n;
    state.counters["pieces_ms"] = 1000 * pieces_seconds / n;
    state.counters["pieces_per_whole"] = pieces_seconds / whole_seconds;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

}  // namespace

BENCHMARK(BM_AnswerEventInPieces)->UseManualTime()->MinTime(2.0)->Unit(benchmark::kMillisecond)->Repetitions(5);
