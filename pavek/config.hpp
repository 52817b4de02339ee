#pragma once

#include <array>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "pavek/update_error.hpp"
#include "pavek/version.hpp"

namespace pavek {

/// The commands a user is told to run, and the program's file name.
struct UpdaterCommands {
    /// The program's file name without extension.
    std::string binary_name;
    std::string update_command;
    std::string homebrew_command;
    std::string scoop_command;
    std::string cargo_command;
    std::string install_command;
    std::string install_command_windows;
};

struct InstallMethod;
class HttpGet;

/// The updater's settings for one run: built once, then only read.
struct UpdaterConfig : UpdaterCommands {
    /// The release folder's address; never ends in "/".
    std::string release_base_url;
    /// The target triple this build was made for.
    std::string target;
    /// Holds install.json: the home folder's ".tessarin".
    std::filesystem::path install_dir;
    /// Holds the update cache.
    std::filesystem::path state_dir;
    /// The minisign public key that signs releases, as given; none when the
    /// build carries none or only white space.
    std::optional<std::string> public_key;
    SemVer current_version;
    /// The program's HTTPS for the release folder; none in a configuration
    /// that never fetches.
    std::shared_ptr<HttpGet> http;

    /// Fails with `Version` when `version` is not a semantic version.
    static std::expected<UpdaterConfig, UpdateError> create(UpdaterCommands commands, std::string_view release_base_url,
                                                            std::string_view version, std::string target,
                                                            std::optional<std::string> public_key,
                                                            std::filesystem::path install_dir,
                                                            std::filesystem::path state_dir);

    /// What the user should run to upgrade an installation made this way.
    const std::string& upgrade_command(const InstallMethod& method) const;
};

/// How the program deals with new releases.
enum class UpdateMode { Notify, Auto, Off };

/// The word of each mode, in the order of `UpdateMode`.
inline constexpr std::array<std::string_view, 3> UPDATE_MODE_WORDS{"notify", "auto", "off"};

/// A word of `UPDATE_MODE_WORDS`, trimmed of Unicode white space, ASCII
/// letters in any case: the one reading of the mode wherever it is written.
/// Anything else is `Manifest` naming the text as given.
std::expected<UpdateMode, UpdateError> parse_update_mode(std::string_view text);
/// The word `parse_update_mode` reads for `mode`.
std::string_view update_mode_name(UpdateMode mode);

/// The mode in the environment variable `name` when it holds a valid one,
/// else `fallback`, else `Notify`.
UpdateMode update_mode_from_env(std::string_view name, std::optional<UpdateMode> fallback);

}  // namespace pavek
