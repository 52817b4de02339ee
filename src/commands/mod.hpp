#pragma once

#include <cstdint>
#include <expected>
#include <optional>

#include <asio/awaitable.hpp>

#include "src/cli/args.hpp"
#include "src/base/error.hpp"
#include "src/session/settings.hpp"

namespace tessarin::commands {

using Outcome = std::expected<std::uint8_t, CliError>;

/// Runs the command of the command line (or the bare query) with the run's
/// settings; gives the exit code or the error that ended it, unchanged.
asio::awaitable<Outcome> run(cli::Cli cli, const Settings& settings);

/// True when the command of the command line (or the bare query) talks to the
/// service whenever it gets that far, so that libcurl may start opening at
/// once: a query's check and its settings take less time than the opening. A
/// query read from stdin ("-") starts it itself once it is known to be
/// sendable, and the workbench once it has started its first frame.
bool opens_transport_at_start(const cli::Cli& cli);

/// A query option given before the command, where only the bare query reads
/// it: the usage error that names it and says where it goes. None for the
/// bare query and when the root's options hold their values when absent.
std::optional<CliError> misplaced_query_option(const cli::Cli& cli);

/// The bare query without a query: the short help on stderr (not with JSON),
/// then "errors-missing-query" with the hint chosen by stdin.
CliError missing_query(const Settings& settings);

}  // namespace tessarin::commands
