#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/env.hpp"

namespace tessarin::platform {

/// The user's profile (home) folder: `$HOME` when it is an absolute path, else
/// the home recorded in the password database; none when neither exists.
std::optional<std::filesystem::path> profile_dir(const Environment& env = environment());

/// A known folder, and the folder that must already be there before any of it
/// is made: the profile folder for a folder that lies in it by default, the
/// parent of a folder that a variable names. A missing profile folder is never
/// made (system accounts have a home that does not exist on purpose).
struct KnownFolder {
    std::filesystem::path path;
    std::filesystem::path base;
};

/// The roaming application-data folder: `$XDG_CONFIG_HOME` when it is an
/// absolute path, else `.config` in the profile folder. Not required to exist.
std::optional<KnownFolder> roaming_app_data_folder(const Environment& env = environment());
std::optional<std::filesystem::path> roaming_app_data_dir(const Environment& env = environment());

/// The local application-data folder: `$XDG_DATA_HOME` when it is an absolute
/// path, else `.local/share` in the profile folder. Not required to exist.
std::optional<KnownFolder> local_app_data_folder(const Environment& env = environment());
std::optional<std::filesystem::path> local_app_data_dir(const Environment& env = environment());

/// The folder above `folder`, a trailing separator or "." not counted as a part.
std::filesystem::path parent_folder(const std::filesystem::path& folder);

/// The variables of `names` that are set to a path that is not absolute: the
/// folders above ignore them, as the XDG rules ask, so that the settings do not
/// change with the current folder.
std::vector<std::string_view> relative_folder_variables(const Environment& env,
                                                        std::initializer_list<std::string_view> names);

}  // namespace tessarin::platform
