// The program's entry: crash report, command line, logging, runtime, run, final error.
#include <cstdio>
#include <exception>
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

/// The run's exit code, its error printed first when it ended with one.
int finish(RunOutcome& outcome) {
    if (auto* error = std::get_if<CliError>(&outcome.result))
        return print_error(*error, outcome.json_errors, outcome.color);
    return std::get<std::uint8_t>(outcome.result);
}

int body(int argc, char** argv) {
    const auto words = cli::words_from_argv(argc, argv);
    auto read = cli::parse_line(words, cli::program_environment(), cli::stdout_terminal_columns());
    if (!read) cli::exit_on_parse_error(read.error(), words);
    cli::Cli* parsed = &read->cli;
    auto sourced = std::move(read->env_sourced);
    crash::record_command(parsed->command ? parsed->command->name() : std::string_view("query"));
    logging::setup(parsed->global.verbose, parsed->global.no_color);

    return run_in_runtime(std::move(*parsed), std::move(sourced), finish, runtime_failed);
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// A failed undefined-behaviour check traps (SIGILL): the address checker then prints the
// stack, also when a test starts the program with a cleared environment.
extern "C" const char* __asan_default_options() { return "handle_sigill=1"; }
#endif

int main(int argc, char** argv) {
    tessarin::platform::settle_process_start();
    tessarin::platform::use_one_heap();
    crash::install_panic_hook(cli::version_text());
    return crash::run_main([&] { return body(argc, argv); });
}
