#pragma once
// The check-step command: a written line checked locally, then against the
// problem's derivation by the service; the verdict printed, and an exit code
// that tells a script whether the line matched.

#include <cstdint>
#include <expected>

#include <asio/awaitable.hpp>

#include "protocol/step_check.hpp"
#include "src/base/error.hpp"
#include "src/cli/args.hpp"
#include "src/session/settings.hpp"

namespace tessarin::commands::check_step {

/// 0 for a line that matches (current, later, equivalent), 14 for any other
/// verdict, one this client does not know included.
std::uint8_t exit_code_for(protocol::StepVerdict verdict) noexcept;

/// The request for the arguments, once the query ("-" reads stdin) and the
/// candidate are trimmed and not empty, the method is known to the catalogue
/// and the effort is settled (`--effort`, else TESSARIN_EFFORT, else the
/// file's `effort`). `--state` goes out as typed; without it, the query.
std::expected<protocol::StepCheckRequest, CliError> build_request(const Settings& settings,
                                                                  const cli::CheckStepArgs& args);

/// Builds the request, checks the candidate, the state and the query locally
/// unless `--no-check` (the first error ends it, nothing sent), sends the
/// check and prints the answer: its JSON as it came, or the verdict and the
/// usage notice.
asio::awaitable<std::expected<std::uint8_t, CliError>> run(const Settings& settings, cli::CheckStepArgs args);

}  // namespace tessarin::commands::check_step
