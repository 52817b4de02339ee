// Reading and writing TOML documents: a configuration file of the usual size
// and a large one, as text in and text out, and one edit of the large one.

#include <benchmark/benchmark.h>

#include <string>

#include "platform/toml_document.hpp"

using tessarin::platform::TomlDocument;
using tessarin::platform::TomlValue;

namespace {

// Builds a small document with three top-level settings tables' worth of keys: `output` and
// `improve` at the root, `mode` under `[update]`, twelve under `[ui]`, and twelve in each of the
// two `[colors.*]` tables.
std::string config_file() {
    std::string text = "# Settings.\n#\n# Delete a line to go back to the default.\n\n";
    text += "# how answers are printed\n# one of: auto | text | rich | markdown | json\noutput = \"auto\"\n\n";
    text += "improve = \"on\"\n\n[update]\n# new versions\nmode = \"notify\"\n\n[ui]\n";
    for (int i = 0; i < 12; ++i)
        text += "\n# setting " + std::to_string(i) + "\nkey" + std::to_string(i) + " = \"value\"\n";
    for (const char* palette : {"dark", "light"}) {
        text += std::string("\n# colours\n[colors.") + palette + "]\n";
        // The value holds a `#` inside quotes and a real comment follows it, so the parser has to
        // tell the two apart; the spaces before `=` add alignment to read.
        for (int i = 0; i < 12; ++i) text += "role" + std::to_string(i) + "    = \"#FFB366\"  # what it colours\n";
    }
    return text;
}

// 2000 tables of six keys each, mixing strings, integers, a float, a date-time, an array and an
// inline table with a dotted key. `count` is seven times the table's number, so `t1000` holds
// 7000.
std::string large_file() {
    std::string text;
    for (int t = 0; t < 2000; ++t) {
        text += "\n# table " + std::to_string(t) + "\n[section.t" + std::to_string(t) + "]\n";
        text += "name = \"entry " + std::to_string(t) + "\"  # a comment\n";
        text += "count = " + std::to_string(t * 7) + "\nratio = 0.25\nwhen = 1979-05-27T07:32:00Z\n";
        text += "list = [1, 2, 3, \"x\"]\ninline = { a = 1, b.c = 'lit' }\n";
    }
    return text;
}

// `text` must be valid TOML, as the parse result is dereferenced directly. It is built before the
// loop, so its construction is not timed.
void parse_and_write(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        auto doc = TomlDocument::parse(text);
        std::string out = doc->to_string();
        benchmark::DoNotOptimize(out);
    }
    // Counts the input once per iteration, though it is both read and written.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_ConfigParseAndWrite(benchmark::State& state) { parse_and_write(state, config_file()); }
void BM_LargeParseAndWrite(benchmark::State& state) { parse_and_write(state, large_file()); }

// Set against `BM_LargeParseAndWrite`, this shows what writing adds.
void BM_LargeParseOnly(benchmark::State& state) {
    const std::string text = large_file();
    for (auto _ : state) benchmark::DoNotOptimize(TomlDocument::parse(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Parses once, outside the timing; each iteration covers the copy, the edit and the writing of the
// whole document.
void BM_LargeEditOneKey(benchmark::State& state) {
    const TomlDocument base = *TomlDocument::parse(large_file());
    for (auto _ : state) {
        // Starting from `base` again makes every iteration change 7000 to 1; reusing one document
        // would set 1 over 1 from the second on.
        TomlDocument doc = base;
        (void)doc.apply(*doc.set_value({"section", "t1000", "count"}, TomlValue::integer(1)));
        benchmark::DoNotOptimize(doc.to_string());
    }
}

}  // namespace

BENCHMARK(BM_ConfigParseAndWrite);
BENCHMARK(BM_LargeParseAndWrite);
BENCHMARK(BM_LargeParseOnly);
BENCHMARK(BM_LargeEditOneKey);
