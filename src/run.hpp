#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/env.hpp"
#include "src/cli/args.hpp"
#include "src/base/awaitable_fwd.hpp"
#include "src/base/error.hpp"
#include "src/session/settings.hpp"
#include "src/ui/appearance.hpp"

namespace tessarin {

/// What a run gives back to the entry: the exit code, or the error to print
/// with the style it is printed in.
struct RunOutcome {
    std::variant<std::uint8_t, CliError> result = std::uint8_t{0};
    bool json_errors = false;
    bool color = false;
};

/// Loads the configuration, builds the process-wide appearance, decides the
/// output style, prints the warnings, writes the commented config.toml on a
/// person's first run, builds the settings and awaits the dispatcher between
/// the updater's steps. Never fails by itself.
Awaitable<RunOutcome> run(cli::Cli cli, std::vector<std::string> env_sourced);

/// `run` on a runtime of the command's size made for it: `finish` gets the outcome, then the
/// runtime shuts down, and what `finish` returned is returned. When a thread of the runtime
/// cannot start (the pool for blocking work starts with the first transfer), `failed` gets
/// the failure's text instead. Here rather than in the entry, which then needs none of asio.
int run_in_runtime(cli::Cli cli, std::vector<std::string> env_sourced, int (*finish)(RunOutcome& outcome),
                   int (*failed)(const char* error));

/// The look settings of a run in their precedence (variable, config.toml,
/// default), with the theme mono under `--no-color` or a non-empty `NO_COLOR`.
ui::appearance::UiSettings ui_settings_for_run(const cli::GlobalArgs& global, const config::ConfigValues& values,
                                               const std::vector<std::string>& env_sourced);

/// Whether the commented file is written for this command line (everything
/// but the file's absence).
bool first_run_applies(const cli::Cli& cli, const platform::Environment& env = platform::environment());

/// Writes the commented config.toml when it does not exist; the test for
/// absence is repeated under the file's lock, so that a file another process
/// has just written is never replaced. Failures are dropped.
void write_first_run_file(const platform::Environment& env = platform::environment());

}  // namespace tessarin
