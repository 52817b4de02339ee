/*
 * Sets up the updater for this program and runs the step that follows an installation.
 * updater_config joins the settings, the environment and the build's constants into one
 * configuration, stopping at the first part that fails. update_mode settles the mode from the
 * environment and the configuration file. refresh_skills_after_update starts the installed program
 * as a child for a limited time and reports nothing, so a failed refresh does not undo or fail the
 * update.
 */
#include "src/updates/updater.hpp"

#include <array>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "platform/env.hpp"
#include "platform/executable.hpp"
#include "platform/known_folders.hpp"
#include "platform/process.hpp"
#include "platform/signal_cleanup.hpp"
#include "src/api/base_url.hpp"
#include "src/config/values.hpp"
#include "l10n/builtin_defaults.hpp"
#include "src/session/settings.hpp"
#include "src/updates/http.hpp"
#include "src/updates/messages.hpp"
#include "src/updates/release_key.hpp"

#ifndef TESSARIN_VERSION
#error "TESSARIN_VERSION must name the program's version"
#endif

namespace tessarin::updates {

namespace {

// The cargo and install commands come from the l10n constants and helpers, so the repository and
// script addresses are not written a second time here.
pavek::UpdaterCommands commands() {
    return {
        .binary_name = "tessarin",
        .update_command = "tessarin update",
        .homebrew_command = "brew upgrade tessarin",
        .scoop_command = "scoop update tessarin",
        .cargo_command = fmt::format("cargo install --git {} --locked --force", l10n::kSourceRepository),
        .install_command = l10n::install_script_command(),
        .install_command_windows = l10n::install_script_command_windows(),
    };
}

}  // namespace

std::expected<pavek::UpdaterConfig, CliError> updater_config(const Settings& settings) {
    // This error is passed on unchanged; the later ones are wrapped by update_configure_error.
    auto base = api::base_url(settings);
    if (!base) return std::unexpected(std::move(base.error()));
    const platform::Environment& env = platform::environment();
    const auto home = platform::profile_dir(env);
    if (!home) return std::unexpected(update_configure_error({pavek::UpdateError::NoHome{}}));
    std::filesystem::path install_dir = *home / ".tessarin";
    std::filesystem::path state_dir = install_dir;
    // Moves only the state directory: with the variable set to /tmp/t, the state goes to /tmp/t
    // while the install directory stays .tessarin under the home directory.
    if (auto dir = env.get_non_empty("TESSARIN_CONFIG_DIR")) state_dir = std::move(*dir);
    while (base->ends_with('/')) base->pop_back();
    // The slashes were trimmed so that a base ending in "/api//" gives "/api/cli" and not
    // "/api///cli".
    auto made =
        pavek::UpdaterConfig::create(commands(), *base + "/cli", TESSARIN_VERSION, std::string(l10n::kTargetTriple),
                                     std::string(release_public_key()), std::move(install_dir), std::move(state_dir));
    if (!made) return std::unexpected(update_configure_error(std::move(made.error())));
    // The default arguments apply: transfers on the command's lane and a stall limit of 30 s.
    made->http = updater_http();
    return std::move(*made);
}

pavek::UpdateMode update_mode(const Settings& settings) {
    std::optional<pavek::UpdateMode> fallback;
    if (const auto text = config::value_text(settings.config, "update.mode")) {
        // A value that does not parse leaves `fallback` empty, just as if the setting were
        // missing.
        if (const auto mode = pavek::parse_update_mode(*text)) fallback = *mode;
    }
    return pavek::update_mode_from_env("TESSARIN_UPDATE", fallback);
}

void refresh_skills_after_update() { refresh_skills_after_update(platform::running_executable()); }

void refresh_skills_after_update(const std::optional<std::filesystem::path>& executable, platform::Clock& clock) {
    if (!executable) return;
    std::string path = executable->string();
    // After the update renamed the new program over the old one, the system
    // names the file this process was started from as deleted.
    constexpr std::string_view kDeleted = " (deleted)";
    if (path.ends_with(kDeleted)) {
        std::string shortened = path.substr(0, path.size() - kDeleted.size());
        std::error_code error;
        // Shortened only when a file exists at the shorter path, so a program whose name really
        // ends in " (deleted)" keeps it. The overload with an error code does not throw; a failed
        // lookup counts as no file.
        if (std::filesystem::exists(shortened, error)) path = std::move(shortened);
    }
    const std::array<std::string, 3> argv{path, "setup", "--refresh"};
    // A group of its own lets the child be ended together with its descendants without touching
    // this process. Without stdio it cannot mix its output into the command's.
    auto started = platform::start_process(argv, {.null_stdio = true, .new_group = true});
    if (!started) return;
    // Kept in a variable so that it covers the whole wait: a signal in that time also cleans up
    // the child's group.
    const auto on_signal = platform::CleanupOnSignal::process_group(*started);
    platform::ProcessWithOutput child{.pid = *started};
    (void)platform::wait_bounded(child, clock, {.limit = kRefreshLimit, .poll = std::chrono::milliseconds(20)});
    // Runs whether the child finished or the limit passed, so descendants still in the group do
    // not outlive the refresh.
    platform::end_process_group(*started);
}

}  // namespace tessarin::updates
