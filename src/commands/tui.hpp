#pragma once
// `tessarin tui`: checks that a person is at a terminal, resolves the query
// options and the client, sets the terminal up around the workbench's loop
// and puts it back whatever happened.

#include <cstdint>
#include <expected>

#include <asio/awaitable.hpp>

#include "src/base/error.hpp"
#include "src/cli/args.hpp"
#include "src/session/settings.hpp"

namespace tessarin::commands::tui {

/// The `tui` command.
asio::awaitable<std::expected<std::uint8_t, CliError>> precheck(const cli::TuiArgs& args, const Settings& settings);

}  // namespace tessarin::commands::tui
