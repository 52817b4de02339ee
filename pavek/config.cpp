/*
 * Builds the updater's settings from the program's raw values and turns update mode words into
 * `UpdateMode` and back. `create` normalises its input once, so later code can join paths to the
 * release address and test the key for presence without cleaning either again. The mode functions
 * share one word table, indexed by the enum's values.
 */
#include "pavek/config.hpp"

#include "platform/ascii.hpp"
#include "platform/env.hpp"
#include "platform/utf8_text.hpp"

namespace pavek {
namespace {

std::string_view without_trailing_slashes(std::string_view url) {
    while (url.ends_with('/')) url.remove_suffix(1);
    return url;
}

}  // namespace

std::expected<UpdaterConfig, UpdateError> UpdaterConfig::create(
    UpdaterCommands commands, std::string_view release_base_url, std::string_view version, std::string target,
    std::optional<std::string> public_key, std::filesystem::path install_dir, std::filesystem::path state_dir) {
    auto current = SemVer::parse(version);
    if (!current) return std::unexpected(UpdateError{UpdateError::Version{std::string(version)}});
    // A key with any content is kept exactly as given, surrounding white space included.
    if (public_key && tessarin::platform::trim_white_space(*public_key).empty()) public_key.reset();
    // The values are matched by position: the `UpdaterCommands` base first, then the members in
    // declaration order, so reordering the struct means reordering this list. `http` starts as
    // null, and `updater_http_client` fails until the program sets it.
    return UpdaterConfig{
        std::move(commands),  std::string(without_trailing_slashes(release_base_url)),
        std::move(target),    std::move(install_dir),
        std::move(state_dir), std::move(public_key),
        std::move(*current),  nullptr,
    };
}

std::string_view update_mode_name(UpdateMode mode) { return UPDATE_MODE_WORDS[static_cast<std::size_t>(mode)]; }

std::expected<UpdateMode, UpdateError> parse_update_mode(std::string_view text) {
    const std::string word = tessarin::platform::ascii_lowercase(tessarin::platform::trim_white_space(text));
    for (std::size_t i = 0; i < UPDATE_MODE_WORDS.size(); ++i) {
        // The index is the enum value: " AUTO " is trimmed and lowered to "auto", found at 1, and
        // gives `UpdateMode::Auto`.
        if (word == UPDATE_MODE_WORDS[i]) return static_cast<UpdateMode>(i);
    }
    return std::unexpected(UpdateError{UpdateError::Manifest{
        "invalid update mode " + tessarin::platform::quoted_literal(text) + " (expected notify, auto or off)"}});
}

UpdateMode update_mode_from_env(std::string_view name, std::optional<UpdateMode> fallback) {
    if (const auto value = tessarin::platform::environment().get(name);
        value && tessarin::platform::is_valid_utf8(*value)) {
        // An invalid word is dropped without an error, and the fallback applies as if the variable
        // were unset.
        if (const auto mode = parse_update_mode(*value)) return *mode;
    }
    return fallback.value_or(UpdateMode::Notify);
}

}  // namespace pavek
