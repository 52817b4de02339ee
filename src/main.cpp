// The program's entry: crash report, command line, logging, runtime, run, final error.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "src/cli/definition.hpp"
#include "src/cli/parse_failure.hpp"
#include "src/cli/parser.hpp"
#include "src/crash.hpp"
#include "src/errors/print.hpp"
#include "src/l10n/render.hpp"
#include "src/logging.hpp"
#include "src/run.hpp"
#include "src/runtime.hpp"

namespace {

using namespace tessarin;

/// Which of the three options with variables took their value from the
/// environment: the words parsed again without any variable tell.
std::vector<std::string> env_sourced(const cli::Cli& parsed, const std::vector<std::string>& words) {
    std::vector<std::string> names;
    const auto& g = parsed.global;
    if (!g.api_url && !g.output && !g.timeout) return names;
    auto bare = cli::parse_args(words, [](std::string_view) { return std::optional<std::string>{}; });
    if (!bare) return names;
    const auto& b = bare->global;
    if (g.api_url && !b.api_url) names.emplace_back("api_url");
    if (g.output && !b.output) names.emplace_back("output");
    if (g.timeout && !b.timeout) names.emplace_back("timeout");
    return names;
}

int body(int argc, char** argv) {
    const auto words = cli::words_from_argv(argc, argv);
    auto parsed = cli::parse_args(words);
    if (!parsed) cli::exit_on_parse_error(std::move(parsed.error()), words);
    auto sourced = env_sourced(*parsed, words);
    crash::record_command(parsed->command ? parsed->command->name() : std::string_view("query"));
    logging::setup(parsed->global.verbose, parsed->global.no_color);

    std::optional<Runtime> runtime;
    try {
        runtime.emplace();
    } catch (const std::exception& error) {
        const auto line = render_text_to_string(Text::message("errors-runtime").arg("error", error.what())) + "\n";
        std::fputs(line.c_str(), stderr);
        return exit_code::failure;
    }
    RunOutcome outcome = runtime->block_on(run(std::move(*parsed), std::move(sourced)));
    int code = 0;
    if (auto* error = std::get_if<CliError>(&outcome.result)) {
        code = print_error(*error, outcome.json_errors, outcome.color);
    } else {
        code = std::get<std::uint8_t>(outcome.result);
    }
    runtime->shutdown();
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    crash::install_panic_hook(cli::version_text());
    return crash::run_main([&] { return body(argc, argv); });
}
