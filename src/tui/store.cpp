/*
 * Fills a `Store` from the environment and the look settings, and works out the folders it points
 * at. `Store::make` looks the folders up once and leaves the limits to `apply`, which can run
 * again on changed settings without touching the folders. A folder that is not found leaves both
 * its path and its base unset.
 */
#include "src/tui/store.hpp"

#include <algorithm>

#include "platform/known_folders.hpp"
#include "src/config/dirs.hpp"

namespace tessarin::tui {

Store Store::make(std::string api_base, const ui::appearance::UiSettings& settings, const platform::Environment& env) {
    Store store;
    store.api_base = std::move(api_base);
    if (auto config = config::config_folder(env)) {
        store.config_dir = std::move(config->path);
        store.config_base = std::move(config->base);
    }
    if (auto answers = store::answers_folder(env)) {
        store.answers_dir = std::move(answers->path);
        store.answers_base = std::move(answers->base);
    }
    store.apply(settings);
    return store;
}

void Store::apply(const ui::appearance::UiSettings& settings) {
    history_limit = settings.history;
    // A setting of 0 is raised to 1 here, while `history_limit` above keeps its 0, which means no
    // records.
    cache_days = std::max<std::uint32_t>(settings.cache_days, 1);
    cache = settings.cache;
}

namespace store {

std::optional<std::filesystem::path> history_dir(const platform::Environment& env) {
    auto dir = config::config_dir(env);
    if (!dir) return std::nullopt;
    return std::move(*dir);
}

std::optional<platform::KnownFolder> answers_folder(const platform::Environment& env) {
    // With its own configuration folder, the program keeps everything there.
    if (auto dir = config::config_dir_variable(env))
        return config::OwnFolder{*dir / "answers", platform::parent_folder(*dir)};
    auto local = platform::local_app_data_folder(env);
    if (!local) return std::nullopt;
    // The base is the known folder's own, not the parent of "answers", so that a missing
    // "tessarin" level can be made too.
    return config::OwnFolder{local->path / "tessarin" / "answers", std::move(local->base)};
}

std::optional<std::filesystem::path> answers_dir(const platform::Environment& env) {
    auto folder = answers_folder(env);
    if (!folder) return std::nullopt;
    return std::move(folder->path);
}

bool make_folder(const std::filesystem::path& folder, const std::optional<std::filesystem::path>& base) {
    // Without a base the parent stands in, so only the last level can be made.
    return config::make_own_folder({folder, base ? *base : platform::parent_folder(folder)}).has_value();
}

}  // namespace store
}  // namespace tessarin::tui
