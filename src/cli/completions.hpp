#pragma once

#include <string>

#include "src/cli/args.hpp"
#include "src/cli/command.hpp"

/// Shell completion scripts generated from the command definition.
namespace tessarin::cli {

/// The script for `shell` that completes the finished tree `root` under the
/// program name "tessarin", with the tree's help texts as descriptions where
/// the shell shows them.
std::string completion_script(const Command& root, CompletionShell shell);

}  // namespace tessarin::cli

#include <expected>

#include "src/error.hpp"

namespace tessarin::cli {

/// The body of `tessarin completions SHELL`: builds the definition, writes the
/// whole script to stdout in one piece. A closed pipe is success; any other
/// write failure is "errors-stdout" (exit code 1).
std::expected<void, CliError> write_completions(CompletionShell shell);

}  // namespace tessarin::cli
