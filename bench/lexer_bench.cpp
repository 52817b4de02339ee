// Lexer throughput on the largest query the client sends (61,440 bytes) and on
// a 16 MiB text of the same mix.
#include <benchmark/benchmark.h>

#include <string>

#include "syntax/lexer.hpp"

namespace {

using namespace tessarin::syntax;

// Statements of everyday shape: calls, keywords, numbers of every kind,
// strings, Unicode operators, comments and line breaks.
std::string query_text(std::size_t bytes) {
    static const char* const kLines[] = {
        "integrate(x*exp(x), x) # by parts\n",
        "solve([x^2 + y^2 = 1, y = 2x - 1], [x, y])\n",
        "limit(sin(x)/x, x = 0, direction = left); series(1/(1 - x), x = 0, order = 8)\n",
        "f(x) := x^3 - 2.5e-3*x + 1.25@200; f'(2) >= 0 and not (x in S)\n",
        "sum(1/k^2, k = 1..inf) \u2264 \u03C0^2/6 \u2227 \u221A2 \u00D7 3 \u2260 4\n",
        "plot({title: \"a \\\"quoted\\\" \\u{1F600} title\", `raw name`: 0.12345678901234567890})\n",
    };
    std::string out;
    for (std::size_t k = 0; out.size() < bytes; ++k) out += kLines[k % std::size(kLines)];
    out.resize(bytes);
    // Do not end inside a string or a multi-byte character.
    while (!out.empty() && out.back() != '\n') out.pop_back();
    return out;
}

void lex(benchmark::State& state, std::size_t bytes) {
    const std::string text = query_text(bytes);
    for (auto _ : state) {
        Lexer lexer(text);
        auto r = tokenize(lexer);
        if (!r) state.SkipWithError("lexing failed");
        benchmark::DoNotOptimize(lexer.tokens.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_TokenizeLargestQuery(benchmark::State& state) { lex(state, 61440); }
void BM_Tokenize16MiB(benchmark::State& state) { lex(state, std::size_t{16} << 20); }

BENCHMARK(BM_TokenizeLargestQuery);
BENCHMARK(BM_Tokenize16MiB)->Unit(benchmark::kMillisecond);

}  // namespace
