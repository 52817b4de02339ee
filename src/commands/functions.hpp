#pragma once

#include <expected>

#include "src/base/error.hpp"
#include "src/cli/args.hpp"
#include "src/session/settings.hpp"

namespace tessarin::commands::functions {

/// Browses the offline function catalogue: the overview, a list of matches or
/// one function in detail, as text or JSON. Sends nothing. A category that
/// names no single category, or a selection left empty, is a usage error.
std::expected<void, CliError> run(const Settings& settings, const cli::FunctionsArgs& args);

}  // namespace tessarin::commands::functions
