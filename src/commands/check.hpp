#pragma once
// The check command: the local checker on one query, offline, reported as
// text or as one JSON document; the exit status tells whether it has errors.

#include <cstdint>
#include <expected>
#include <string>

#include "assist/check.hpp"
#include "src/base/error.hpp"
#include "src/cli/args.hpp"
#include "src/session/settings.hpp"

namespace tessarin::commands::check {

/// {"ok": bool, "diagnostics": [...]}: every diagnostic with its optional
/// members only when they hold something; compact, or indented by two spaces.
std::string report_json(const assist::CheckReport& report, bool pretty);

/// Checks the query ("-" reads stdin) and prints the report; 0 when no
/// finding is an error, else 2 (no error is printed for it).
std::expected<std::uint8_t, CliError> run(const Settings& settings, const cli::CheckArgs& args);

}  // namespace tessarin::commands::check
