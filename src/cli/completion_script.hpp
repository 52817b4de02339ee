#pragma once

#include <string>

#include "src/cli/args.hpp"
#include "src/cli/command.hpp"

/// Shell completion scripts generated from a command definition.
namespace tessarin::cli {

/// The script for `shell` that completes the finished tree `root` under the
/// program name "tessarin", with the tree's help texts as descriptions where
/// the shell shows them.
std::string completion_script(const Command& root, CompletionShell shell);

}  // namespace tessarin::cli
