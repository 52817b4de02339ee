#pragma once

#include <memory>
#include <optional>

#include <asio/awaitable.hpp>

#include "pavek/config.hpp"
#include "platform/clock.hpp"
#include "src/base/error.hpp"
#include "src/cli/args.hpp"
#include "src/session/settings.hpp"

/// The updater's three places in a run: the background check started before
/// the command, the too-old client's error after it, and the wait for the
/// check at the end.
namespace tessarin {

/// Whether the command may have a background check at all: not the offline
/// commands, not `setup`, `update`, `config`, `completions` and `doctor`.
bool update_check_applies(const cli::Cli& cli);

struct UpdateCheckState;

/// The check held from its start to the end of the run: the task's result
/// when it has one, when it was started (monotonic clock), the mode, whether
/// stderr is a terminal and the run's own copy of the updater's configuration.
struct PendingUpdateCheck {
    std::shared_ptr<UpdateCheckState> state;
    platform::Clock::TimePoint started;
    pavek::UpdateMode mode = pavek::UpdateMode::Notify;
    bool stderr_terminal = false;
    pavek::UpdaterConfig config;
};

/// Before the command: starts the check on the runtime's workers when the
/// command allows it, the updater can be configured and the mode asks for it
/// (auto, or notify with stderr a terminal).
std::optional<PendingUpdateCheck> start_update_check(const cli::Cli& cli, const Settings& settings);

/// After a failed command: a too-old client's error (exit code 6) gets the
/// upgrade instruction as its hint, or the program is updated first in
/// automatic mode. Every other error is given back as it is. An update made
/// here drops `pending`: the run has nothing left to do with the check, and a
/// second update would only fail on the file that was just replaced.
asio::awaitable<CliError> handle_too_old(CliError error, const Settings& settings,
                                         std::optional<PendingUpdateCheck>& pending);

/// Last: waits for the check until at most 850 ms after it started (a check
/// already done is taken however late), then updates automatically or prints
/// the notice of a new version. An unfinished check is left to the runtime's
/// shutdown.
asio::awaitable<void> finish_update_check(std::optional<PendingUpdateCheck> pending, const Settings& settings,
                                          platform::Clock& clock = platform::real_clock());

}  // namespace tessarin
