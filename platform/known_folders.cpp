#include "platform/known_folders.hpp"

namespace tessarin::platform {

namespace {

// An XDG base-directory variable counts only when it holds an absolute path.
std::optional<std::filesystem::path> xdg_dir(const Environment& env, std::string_view name) {
    auto value = env.get_non_empty(name);
    if (!value) return std::nullopt;
    std::filesystem::path path(*value);
    if (!path.is_absolute()) return std::nullopt;
    return path;
}

}  // namespace

std::optional<std::filesystem::path> profile_dir(const Environment& env) {
    if (auto home = env.get_non_empty("HOME")) return std::filesystem::path(*home);
    if (auto home = env.account_home()) return std::filesystem::path(*home);
    return std::nullopt;
}

std::optional<std::filesystem::path> roaming_app_data_dir(const Environment& env) {
    if (auto dir = xdg_dir(env, "XDG_CONFIG_HOME")) return dir;
    if (auto home = profile_dir(env)) return *home / ".config";
    return std::nullopt;
}

std::optional<std::filesystem::path> local_app_data_dir(const Environment& env) {
    if (auto dir = xdg_dir(env, "XDG_DATA_HOME")) return dir;
    if (auto home = profile_dir(env)) return *home / ".local" / "share";
    return std::nullopt;
}

}  // namespace tessarin::platform
