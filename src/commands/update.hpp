#pragma once

#include <cstdint>
#include <expected>

#include <asio/awaitable.hpp>

#include "pavek/version.hpp"
#include "src/base/error.hpp"
#include "src/cli/args.hpp"

namespace tessarin {
struct Settings;
}

namespace tessarin::commands::update {

/// "current" and "updated" false as JSON (indented when `pretty`), else
/// "update-up-to-date" on stdout.
std::expected<void, CliError> print_up_to_date(bool json, bool pretty, const pavek::SemVer& version);

/// Asks on stderr whether to go from `current` to `target` and reads one line:
/// yes only for one of the words of "update-confirm-yes", trimmed and in
/// lower case; the end of input is no.
std::expected<bool, CliError> confirm(const pavek::SemVer& current, const pavek::SemVer& target);

/// `update`: `--check` only reports; otherwise an installation made by the
/// install script is updated to the latest release or to `--version`, after
/// a question at a terminal unless `-y`. Refusals come before any request.
asio::awaitable<std::expected<std::uint8_t, CliError>> run(const Settings& settings, cli::UpdateArgs args);

}  // namespace tessarin::commands::update
