#pragma once

#include <expected>

#include "src/cli/args.hpp"
#include "src/cli/completion_script.hpp"
#include "src/base/error.hpp"

/// The `completions` command.
namespace tessarin::commands {

/// The body of `tessarin completions SHELL`: builds the definition, writes the
/// whole script to stdout in one piece. A closed pipe is success; any other
/// write failure is "errors-stdout" (exit code 1).
std::expected<void, CliError> write_completions(cli::CompletionShell shell);

}  // namespace tessarin::commands
