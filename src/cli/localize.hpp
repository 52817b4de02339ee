#pragma once

#include <string>
#include <vector>

#include "src/cli/command.hpp"

/// Puts the catalogue's words into a finished command tree: descriptions,
/// argument help, headings, help templates and the root's closing lines.
namespace tessarin::cli {

/// Localises `cmd` and everything below it; `path` holds the command names
/// from the root (empty for the root) and is restored on return.
void localize_help(Command& cmd, std::vector<std::string>& path);

/// The command with the help of its arguments taken from the catalogue under
/// "help-arg-<key>-<id>", else "help-arg-<id>".
Command localize_args(Command cmd, const std::string& arg_key);

/// The parser's fixed words in the catalogue's wording.
Labels localized_labels();

}  // namespace tessarin::cli
