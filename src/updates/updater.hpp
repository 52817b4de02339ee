#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>

#include "pavek/config.hpp"
#include "platform/clock.hpp"
#include "src/base/error.hpp"

namespace tessarin {
struct Settings;
}

/// The program's side of the updater's set-up: its configuration for this
/// build, the update mode in force, and the run of the new program after an
/// update.
namespace tessarin::updates {

/// The updater's settings for this run: the release folder under the API base
/// URL in force, the install folder in the home folder, the state folder
/// (`TESSARIN_CONFIG_DIR` when set), this build's version, target and key.
/// An invalid base URL fails as `api::base_url` does; no home folder is
/// "errors-update-configure".
std::expected<pavek::UpdaterConfig, CliError> updater_config(const Settings& settings);

/// The update mode in force: `TESSARIN_UPDATE` when it holds a mode, else the
/// `update.mode` setting when it does, else `Notify`.
pavek::UpdateMode update_mode(const Settings& settings);

/// How long the new program's `setup --refresh` may take: a harness file's
/// lock alone may be waited for 5 s, and there are several.
inline constexpr std::chrono::seconds kRefreshLimit{30};

/// Runs the (new) program at the running executable's path as
/// `setup --refresh`, so that skills an earlier `setup` wrote are written
/// anew; waits for it at most `kRefreshLimit` and ignores every failure.
/// Whatever it started is ended with it: it runs in a process group of its
/// own, which is ended once it has ended or was killed at the limit.
void refresh_skills_after_update();

/// The same for the executable at `executable` as the system reports it
/// (none: nothing is run), the limit counted on `clock`; a path ending in
/// " (deleted)" stands for the file without that ending when that file exists.
void refresh_skills_after_update(const std::optional<std::filesystem::path>& executable,
                                 platform::Clock& clock = platform::real_clock());

}  // namespace tessarin::updates
