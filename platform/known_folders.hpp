#pragma once

#include <filesystem>
#include <optional>

#include "platform/env.hpp"

namespace tessarin::platform {

/// The user's profile (home) folder: `$HOME` when set and not empty, else the
/// home recorded in the password database; none when neither exists.
std::optional<std::filesystem::path> profile_dir(const Environment& env = environment());

/// The roaming application-data folder: `$XDG_CONFIG_HOME` when it is an
/// absolute path, else `.config` in the profile folder. Not required to exist.
std::optional<std::filesystem::path> roaming_app_data_dir(const Environment& env = environment());

/// The local application-data folder: `$XDG_DATA_HOME` when it is an absolute
/// path, else `.local/share` in the profile folder. Not required to exist.
std::optional<std::filesystem::path> local_app_data_dir(const Environment& env = environment());

}  // namespace tessarin::platform
