// The definition is built afresh for every parse, help page and completion
// script, so building, parsing and rendering help should all stay cheap.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "src/cli/help.hpp"
#include "src/cli/parser.hpp"

namespace {

using namespace tessarin::cli;

// Gives each benchmark a fresh definition of 146 arguments: four global flags, one global option
// and one positional on the root, plus twenty subcommands with seven arguments each. It comes back
// unfinished, so the callers below pass it through finish before they parse or render.
Command tree() {
    Command root = Command("tool").with_version("1.0").with_about("A tool").mark_arg_required_else_help();
    for (const char* g : {"json", "quiet", "verbose", "no-color"})
        root = std::move(root).arg(tessarin::cli::Arg::flag(g).with_long(g).with_help("A global flag").mark_global());
    root =
        std::move(root)
            .arg(tessarin::cli::Arg::option("output")
                     .with_long("output")
                     .mark_global()
                     .with_env("TOOL_OUTPUT")
                     .with_parser(ValueParser::strings({{"auto", "Automatic"}, {"text", "Lines"}, {"json", "JSON"}})))
            .arg(tessarin::cli::Arg::positional("query"));
    // BM_Parse names cmd17 and --opt3, so this loop needs at least 18 rounds and the inner one at
    // least 4.
    for (int i = 0; i < 20; ++i) {
        Command sub("cmd" + std::to_string(i));
        sub.about = "A command";
        for (int j = 0; j < 6; ++j)
            sub.args.push_back(tessarin::cli::Arg::option("opt" + std::to_string(j))
                                   .with_long("opt" + std::to_string(j))
                                   .with_help("An option"));
        sub.args.push_back(tessarin::cli::Arg::positional("target"));
        root = std::move(root).subcommand(std::move(sub));
    }
    return root;
}

// The tree is built inside the loop because finish works on it in place, so the time covers
// building, finishing and destroying it.
void BM_BuildAndFinish(benchmark::State& state) {
    for (auto _ : state) {
        Command root = tree();
        finish(root, [](std::string_view) { return std::optional<std::string>{}; });
        benchmark::DoNotOptimize(root);
    }
}
BENCHMARK(BM_BuildAndFinish);

// Setup stays outside the loop, so only parse is timed.
void BM_Parse(benchmark::State& state) {
    Command root = tree();
    finish(root, {});
    // Mixes a global flag before the subcommand, an option with its value, a positional, and a
    // root option given after the subcommand.
    const std::vector<std::string> words = {"--json", "cmd17", "--opt3", "x", "target", "--output", "text"};
    for (auto _ : state) benchmark::DoNotOptimize(parse(root, words));
}
BENCHMARK(BM_Parse);

void BM_RenderLongHelp(benchmark::State& state) {
    Command root = tree();
    finish(root, {});
    for (auto _ : state) benchmark::DoNotOptimize(render_help(root, HelpMode::full));
}
BENCHMARK(BM_RenderLongHelp);

}  // namespace
