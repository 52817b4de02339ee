#include "src/tui/store.hpp"

#include <algorithm>

#include "platform/known_folders.hpp"
#include "src/config/dirs.hpp"

namespace tessarin::tui {

Store Store::make(std::string api_base, const ui::appearance::UiSettings& settings, const platform::Environment& env) {
    Store store;
    store.api_base = std::move(api_base);
    store.config_dir = store::history_dir(env);
    store.answers_dir = store::answers_dir(env);
    store.apply(settings);
    return store;
}

void Store::apply(const ui::appearance::UiSettings& settings) {
    history_limit = settings.history;
    cache_days = std::max<std::uint32_t>(settings.cache_days, 1);
    cache = settings.cache;
}

namespace store {

std::optional<std::filesystem::path> history_dir(const platform::Environment& env) {
    auto dir = config::config_dir(env);
    if (!dir) return std::nullopt;
    return std::move(*dir);
}

std::optional<std::filesystem::path> answers_dir(const platform::Environment& env) {
    if (auto dir = env.get_non_empty("TESSARIN_CONFIG_DIR")) return std::filesystem::path(*dir) / "answers";
    auto local = platform::local_app_data_dir(env);
    if (!local) return std::nullopt;
    return *local / "tessarin" / "answers";
}

}  // namespace store
}  // namespace tessarin::tui
