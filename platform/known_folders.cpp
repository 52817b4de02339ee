/*
 * Works out the home, configuration and data folders from environment variables, falling back on
 * the home folder when a variable is unset or not absolute. xdg_folder() pairs each folder with
 * its base, and the functions that return a bare path drop that base through path_of(). Nothing
 * here tests whether a folder exists.
 */
#include "platform/known_folders.hpp"

namespace tessarin::platform {

namespace {

// A folder variable counts only when it holds an absolute path.
std::optional<std::filesystem::path> absolute_dir(const Environment& env, std::string_view name) {
    auto value = env.get_non_empty(name);
    if (!value) return std::nullopt;
    std::filesystem::path path(*value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

// With the variable set to /srv/conf the base is /srv. With it unset and a home of /home/u,
// ".config" gives /home/u/.config with base /home/u.
std::optional<KnownFolder> xdg_folder(const Environment& env, std::string_view name, const char* under_home) {
    if (auto dir = absolute_dir(env, name)) return KnownFolder{*dir, parent_folder(*dir)};
    if (auto home = profile_dir(env)) return KnownFolder{*home / under_home, *home};
    return std::nullopt;
}

std::optional<std::filesystem::path> path_of(std::optional<KnownFolder> folder) {
    if (!folder) return std::nullopt;
    return std::move(folder->path);
}

}  // namespace

std::optional<std::filesystem::path> profile_dir(const Environment& env) {
    if (auto home = absolute_dir(env, "HOME")) return home;
    if (auto home = env.account_home()) return std::filesystem::path(*home);
    return std::nullopt;
}

std::optional<KnownFolder> roaming_app_data_folder(const Environment& env) {
    return xdg_folder(env, "XDG_CONFIG_HOME", ".config");
}

std::optional<std::filesystem::path> roaming_app_data_dir(const Environment& env) {
    return path_of(roaming_app_data_folder(env));
}

std::optional<KnownFolder> local_app_data_folder(const Environment& env) {
    return xdg_folder(env, "XDG_DATA_HOME", ".local/share");
}

std::optional<std::filesystem::path> local_app_data_dir(const Environment& env) {
    return path_of(local_app_data_folder(env));
}

std::filesystem::path parent_folder(const std::filesystem::path& folder) {
    std::filesystem::path path = folder.lexically_normal();
    // "/a/b/" has an empty last part, so one step up only drops the separator and the next gives
    // "/a". The root has no relative part and stays "/".
    if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
    return path.parent_path();
}

std::vector<std::string_view> relative_folder_variables(const Environment& env,
                                                        std::initializer_list<std::string_view> names) {
    std::vector<std::string_view> relative;
    // The results are views of the caller's names, whose text must outlive them.
    for (const std::string_view name : names) {
        auto value = env.get_non_empty(name);
        if (value && !std::filesystem::path(*value).is_absolute()) relative.push_back(name);
    }
    return relative;
}

}  // namespace tessarin::platform
