/*
 * Takes a parsed command line through to an exit code. run_in_runtime starts the runtime, blocks
 * on run() and passes the outcome to the caller's finish function. run() loads the configuration
 * first, because the appearance, the output style and the settings are derived from it, and then
 * awaits the command between the start and the end of the update check. Errors of a command travel
 * as values inside RunOutcome.
 */
#include "src/run.hpp"

#include <sys/stat.h>

#include <exception>
#include <optional>

#include "platform/atomic_write.hpp"
#include "src/api/transport.hpp"
#include "src/base/machine_limit.hpp"
#include "src/base/runtime.hpp"
#include "src/commands/mod.hpp"
#include "src/config/commented.hpp"
#include "src/config/detect.hpp"
#include "src/config/dirs.hpp"
#include "src/config/load.hpp"
#include "src/config/lock.hpp"
#include "src/config/values.hpp"
#include "src/update_hooks.hpp"

namespace tessarin {

namespace {

bool file_exists(const std::filesystem::path& path) {
    // Any failure of stat counts as absence, and a symbolic link is followed to its target.
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

bool first_run_applies(const cli::Cli& cli, const platform::Environment& env) {
    if (cli.global.json) return false;
    if (cli.command) {
        const auto& value = cli.command->value;
        if (std::holds_alternative<cli::ConfigCommand>(value) || std::holds_alternative<cli::CompletionsArgs>(value)) {
            return false;
        }
    }
    if (config::detect_agent(env)) return false;
    // One terminal is enough: with stdout sent to a file and stderr still on the screen, the run
    // qualifies.
    return env.is_terminal(platform::StdStream::out) || env.is_terminal(platform::StdStream::err);
}

ui::appearance::UiSettings ui_settings_for_run(const cli::GlobalArgs& global, const config::ConfigValues& values,
                                               const std::vector<std::string>& env_sourced) {
    auto settings =
        ui::appearance::read_ui_settings(config::setting_lookup(values, command_line_values(global, env_sourced)));
    // This comes after the settings are read, so it overrides a theme chosen in the configuration.
    if (global.no_color || platform::environment().get_non_empty("NO_COLOR")) {
        settings.theme = ui::appearance::Theme::mono;
    }
    return settings;
}

void write_first_run_file(const platform::Environment& env) {
    auto dir = config::config_dir(env);
    if (!dir) return;
    const auto path = *dir / "config.toml";
    // The early test spares later runs the lock; the one under the lock is what decides.
    if (file_exists(path)) return;
    auto lock = config::lock_file(path, {}, env);
    if (!lock || file_exists(path)) return;
    (void)platform::write_file_atomically(
        path, config::commented_file_text(),
        config::locked_write_options(config::own_file_options(config::FileAccess::readable)));
}

asio::awaitable<RunOutcome> run(cli::Cli cli, std::vector<std::string> env_sourced) {
    // libcurl takes longer to open than the settings take to read.
    if (commands::opens_transport_at_start(cli)) api::start_loading_transport();
    auto loaded = config::load_config();
    ui::appearance::install(ui_settings_for_run(cli.global, loaded.values, env_sourced));
    const OutputStyle style = decide_output_style(cli.global, loaded.values);
    config::print_warnings(loaded.warnings, cli.global.quiet);
    // Refused before anything is written or sent.
    if (auto misplaced = commands::misplaced_query_option(cli)) {
        RunOutcome refused;
        refused.result = std::move(*misplaced);
        refused.json_errors = style.json;
        refused.color = style.color_stderr;
        // The update check has not started yet, so this return leaves nothing to finish.
        co_return refused;
    }
    if (first_run_applies(cli)) write_first_run_file();
    // The values and the load error are moved out here, so whatever reads them from loaded has to
    // stand above.
    const Settings settings = build_settings(cli.global, std::move(env_sourced), std::move(loaded.values),
                                             std::move(loaded.load_error), style);
    // This has to read cli before the command takes it by move below.
    auto pending = start_update_check(cli, settings);
    commands::Outcome outcome = exit_code::success;
    // A handler may not contain co_await, so it only records the limit, and the error is built and
    // handled after the try block.
    std::optional<MachineLimit> limit;
    try {
        outcome = co_await commands::run(std::move(cli), settings);
    } catch (...) {
        // Out of memory or of open files is the machine's limit, told as
        // any error is; every other exception is a fault of the program.
        limit = machine_limit_of(std::current_exception());
        if (!limit) throw;
    }
    // From here a machine limit takes the same path as an error returned by the command itself.
    if (limit) outcome = std::unexpected(machine_limit_error(*limit, charged_request()));
    RunOutcome result;
    if (outcome) {
        result.result = *outcome;
    } else {
        result.result = co_await handle_too_old(std::move(outcome.error()), settings, pending);
        // The style is filled in only for an error; the entry's finish does not read it for an
        // exit code.
        result.json_errors = style.json;
        result.color = style.color_stderr;
    }
    // Reached after success and after a returned error, but not when an exception was rethrown
    // above.
    co_await finish_update_check(std::move(pending), settings);
    co_return result;
}

int run_in_runtime(cli::Cli cli, std::vector<std::string> env_sourced, int (*finish)(RunOutcome& outcome),
                   int (*failed)(const char* error)) {
    std::optional<Runtime> runtime;
    try {
        runtime.emplace();
    } catch (const std::exception& error) {
        // No runtime exists in this case, so there is nothing to shut down.
        return failed(error.what());
    }
    std::optional<RunOutcome> ran;
    try {
        ran.emplace(runtime->block_on(run(std::move(cli), std::move(env_sourced))));
    } catch (const RuntimeStartError& error) {
        const int code = failed(error.what());
        runtime->shutdown();
        return code;
    }
    const int code = finish(*ran);
    runtime->shutdown();
    return code;
}

}  // namespace tessarin
