// Parser timing on the largest query the client sends (61,440 bytes) and on
// the deepest nesting it accepts.
//
// With `--parse-file PATH` the program instead parses that file once on the
// checker's large stack and prints the statement count, so that whole-process
// time and peak memory can be set beside another parser's on the same text:
//   hyperfine 'parser_bench --parse-file q.txt' 'python3 -c "import ast,sys; ast.parse(open(sys.argv[1]).read())" q.txt'
//   /usr/bin/time -v parser_bench --parse-file q.txt
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "syntax/big_stack.hpp"
#include "syntax/parser.hpp"

namespace {

using namespace tessarin::syntax;

// Statements of everyday shape, one per line.
std::string realistic_query(std::size_t bytes) {
    static const char* const kLines[] = {
        "integrate(x*exp(x), x)\n",
        "solve([x^2 + y^2 = 1, y = 2x - 1], [x, y], domain = real)\n",
        "limit(sin(x)/x, x = 0, direction = left); series(1/(1 - x), x = 0, order = 8)\n",
        "f(x) := x^3 - 2.5e-3*x + 1.25@200; f'(2) >= 0 and not (x in S)\n",
        "sum(1/k^2, k = 1..inf) \u2264 \u03C0^2/6 \u2227 \u221A2 \u00D7 3 \u2260 4\n",
        "plot({title: \"a title\", `raw name`: 0.12345678901234567890}).show(2)\n",
        "g := (x, y) => x^2 + y if x > 0; h := -y otherwise\n",
        "m[1][2] + sen(x)^2 + tg(x)! - (a + b)(c - d)\n",
    };
    std::string out;
    for (std::size_t k = 0;; ++k) {
        const std::string_view line = kLines[k % std::size(kLines)];
        if (out.size() + line.size() > bytes) break;
        out += line;
    }
    out.append(bytes - out.size(), ' ');
    return out;
}

// The deepest accepted nesting: a number inside 499 parentheses.
std::string deepest_nesting() { return std::string(499, '(') + "1" + std::string(499, ')'); }

void parse(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        auto r = parse_query(text);
        if (!r) state.SkipWithError(r.error().message.c_str());
        benchmark::DoNotOptimize(r);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_ParseLargestQuery(benchmark::State& state) { parse(state, realistic_query(61440)); }
void BM_ParseDeepestNesting(benchmark::State& state) { parse(state, deepest_nesting()); }
// The checker's way: each parse on a fresh thread with a 64 MiB stack.
void BM_ParseDeepestNestingOnCheckerThread(benchmark::State& state) {
    const std::string text = deepest_nesting();
    for (auto _ : state) {
        auto r = call_with_stack(kParserStackBytes, [&] { return parse_query(text).has_value(); });
        if (!r || !*r) state.SkipWithError("parse failed");
    }
}

BENCHMARK(BM_ParseLargestQuery)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseDeepestNesting)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseDeepestNestingOnCheckerThread)->Unit(benchmark::kMicrosecond);

int parse_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return 2;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto r = call_with_stack(kParserStackBytes, [&] {
        auto parsed = parse_query(text);
        return parsed ? static_cast<long>(parsed->size()) : -1L;
    });
    if (!r || *r < 0) return 1;
    std::printf("%ld\n", *r);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--parse-file") == 0) return parse_file(argv[2]);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
