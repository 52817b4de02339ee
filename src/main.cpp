// The program's entry: crash report, command line, logging, runtime, run, final error.
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/cli/definition.hpp"
#include "src/cli/error_report.hpp"
#include "src/cli/parser.hpp"
#include "src/base/crash.hpp"
#include "src/base/error_output.hpp"
#include "l10n/render.hpp"
#include "src/logging.hpp"
#include "src/run.hpp"
#include "src/base/runtime.hpp"
#include "platform/process.hpp"
#include "platform/start_up.hpp"

namespace {

using namespace tessarin;

/// "errors-runtime": always plain text on stderr, whatever `--json` says; exit code 1.
int runtime_failed(const char* error) {
    const auto line = render_text_to_string(Text::message("errors-runtime").arg("error", error)) + "\n";
    std::fputs(line.c_str(), stderr);
    return exit_code::failure;
}

int body(int argc, char** argv) {
    const auto words = cli::words_from_argv(argc, argv);
    auto read = cli::parse_line(words, cli::program_environment(), cli::stdout_terminal_columns());
    if (!read) cli::exit_on_parse_error(read.error(), words);
    cli::Cli* parsed = &read->cli;
    auto sourced = std::move(read->env_sourced);
    crash::record_command(parsed->command ? parsed->command->name() : std::string_view("query"));
    logging::setup(parsed->global.verbose, parsed->global.no_color);

    std::optional<Runtime> runtime;
    try {
        runtime.emplace();
    } catch (const std::exception& error) {
        return runtime_failed(error.what());
    }
    std::optional<RunOutcome> ran;
    try {
        ran.emplace(runtime->block_on(run(std::move(*parsed), std::move(sourced))));
    } catch (const RuntimeStartError& error) {
        // The pool for blocking work starts with the first transfer.
        const int code = runtime_failed(error.what());
        runtime->shutdown();
        return code;
    }
    RunOutcome& outcome = *ran;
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
    tessarin::platform::settle_process_start();
    tessarin::platform::use_one_heap();
    crash::install_panic_hook(cli::version_text());
    return crash::run_main([&] { return body(argc, argv); });
}
