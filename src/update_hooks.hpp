#pragma once

#include <optional>

#include <asio/awaitable.hpp>

#include "src/cli/args.hpp"
#include "src/base/error.hpp"
#include "src/session/settings.hpp"

/// The updater's three places in a run: the background check started before
/// the command, the too-old client's error after it, and the wait for the
/// check at the end. Until the updater exists no check is ever started and
/// errors pass unchanged.
namespace tessarin {

/// Whether the command may have a background check at all: not the offline
/// commands, not `setup`, `update`, `config`, `completions` and `doctor`.
bool update_check_applies(const cli::Cli& cli);

/// The check held from its start to the end of the run: the task, when it was
/// started (monotonic clock), the mode, whether stderr is a terminal and the
/// updater's own configuration. The updater gives it its members.
struct PendingUpdateCheck {};

/// Before the command: starts the check when the command allows it, the
/// updater can be configured and the mode asks for it.
std::optional<PendingUpdateCheck> start_update_check(const cli::Cli& cli, const Settings& settings);

/// After a failed command: a too-old client's error (exit code 6) gets the
/// upgrade instruction as its hint, or the program is updated first in
/// automatic mode. Every other error is given back as it is.
asio::awaitable<CliError> handle_too_old(CliError error, const Settings& settings);

/// Last: waits for the check until at most 850 ms after it started, then
/// updates automatically or prints the notice of a new version.
asio::awaitable<void> finish_update_check(std::optional<PendingUpdateCheck> pending, const Settings& settings);

}  // namespace tessarin
