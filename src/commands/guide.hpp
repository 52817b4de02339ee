#pragma once

#include <expected>

#include "src/base/error.hpp"
#include "src/cli/args.hpp"

namespace tessarin::commands::guide {

/// Prints the language guide for agents, short or full: Markdown ending in one
/// line feed, or with `json` {"level", "markdown"} holding the text as built
/// (indented when `pretty`). Works offline.
std::expected<void, CliError> run(bool json, bool pretty, cli::GuideLevel level);

}  // namespace tessarin::commands::guide
