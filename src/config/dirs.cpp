/*
 * Finds the folder of the program's settings, checks and masks API URLs, and looks up dotted keys
 * in a TOML document. config_folder makes the choice of folder from the environment; config_dir
 * and make_config_dir both build on it, so reading and writing agree on the place. The base found
 * along with the folder is what make_own_folder needs to know where creation may start.
 */
#include "src/config/dirs.hpp"

#include "platform/known_folders.hpp"
#include "platform/split_dots.hpp"
#include "platform/url.hpp"
#include "platform/utf8_text.hpp"

namespace tessarin::config {

namespace {

// Ignored when relative, as the XDG rules ask of their variables: a relative
// folder would move the settings with the current folder.
std::optional<std::filesystem::path> absolute_variable(const platform::Environment& env, std::string_view name) {
    // An empty value counts as unset, so the caller moves on to its next source.
    auto value = env.get_non_empty(name);
    if (!value || !std::filesystem::path(*value).is_absolute()) return std::nullopt;
    return std::filesystem::path(*value);
}

}  // namespace

std::optional<std::filesystem::path> config_dir_variable(const platform::Environment& env) {
    return absolute_variable(env, "TESSARIN_CONFIG_DIR");
}

// The order of sources is the rule: the program's own variable wins and is used without adding
// "tessarin". Otherwise a home is settled first, and then the roaming folder, which may fall back
// to that home. Without a home the result is an error, even when APPDATA is set.
std::expected<OwnFolder, CliError> config_folder(const platform::Environment& env) {
    if (auto dir = config_dir_variable(env)) return OwnFolder{*dir, platform::parent_folder(*dir)};
    std::filesystem::path home;
    if (auto profile = absolute_variable(env, "USERPROFILE")) {
        home = *profile;
    } else if (auto system_home = platform::profile_dir(env)) {
        home = *system_home;
    } else {
        return std::unexpected(
            CliError::internal(
                Text::message("errors-config-dir").arg("error", Text::message("errors-config-dir-no-home")))
                .with_hint(Text::message("errors-config-dir-hint")));
    }
    platform::KnownFolder roaming;
    if (auto app_data = absolute_variable(env, "APPDATA")) {
        roaming = {*app_data, platform::parent_folder(*app_data)};
    } else if (auto known = platform::roaming_app_data_folder(env)) {
        roaming = std::move(*known);
    } else {
        // The base is the home, not Roaming, so that missing AppData and Roaming folders can be
        // made as well. The final folder is then AppData/Roaming/tessarin below the home.
        roaming = {home / "AppData" / "Roaming", home};
    }
    return OwnFolder{roaming.path / "tessarin", std::move(roaming.base)};
}

std::expected<std::filesystem::path, CliError> config_dir(const platform::Environment& env) {
    auto folder = config_folder(env);
    if (!folder) return std::unexpected(std::move(folder.error()));
    return std::move(folder->path);
}

std::expected<void, platform::IoError> make_own_folder(const OwnFolder& folder) {
    return platform::create_folders_below(folder.base, folder.path, 0700);
}

std::expected<std::filesystem::path, CliError> make_config_dir(const platform::Environment& env) {
    auto folder = config_folder(env);
    if (!folder) return std::unexpected(std::move(folder.error()));
    // Folders are made here and not in config_folder, so that merely reading the settings leaves
    // the disk unchanged. The error keeps the system's code and names the full folder.
    if (auto made = make_own_folder(*folder); !made)
        return std::unexpected(CliError::io(IoAction::Write, folder->path.string(), made.error().code));
    return std::move(folder->path);
}

// A variable read through absolute_variable belongs in this list; otherwise a relative value would
// be dropped without a warning.
std::vector<std::string_view> ignored_folder_variables(const platform::Environment& env) {
    return platform::relative_folder_variables(
        env, {"TESSARIN_CONFIG_DIR", "HOME", "USERPROFILE", "XDG_CONFIG_HOME", "APPDATA", "XDG_DATA_HOME"});
}

std::expected<std::string, Text> check_api_url(std::string_view text) {
    const auto url = platform::Url::parse(platform::trim_white_space(text));
    if (!url) return std::unexpected(Text::plain(std::string(platform::url_error_message(url.error()))));
    // The scheme is tested together with the host, so a URL that parses but has no host gets the
    // same message as a foreign scheme.
    if ((url->scheme != "http" && url->scheme != "https") || !url->host) {
        return std::unexpected(Text::message("errors-api-url-scheme"));
    }
    if (!url->username.empty() || !url->password.empty() || url->query || url->fragment) {
        return std::unexpected(Text::message("errors-api-url-parts"));
    }
    // Trailing slashes go so that a path can be appended with a single one: a base ending in
    // "/v1//" comes back ending in "/v1".
    std::string base = url->serialize();
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

std::string redact_url(std::string_view text) {
    if (auto url = platform::Url::parse(platform::trim_white_space(text))) {
        // Without user information the text is returned as typed, not in its serialised form.
        if (url->username.empty() && url->password.empty()) return std::string(text);
        url->username = "***";
        url->password.clear();
        return url->serialize();
    }
    // The text does not parse, yet it may still hold a password, so the user information is found
    // by hand. The authority ends at the first "/", "?" or "#", which keeps an "@" in the path
    // from being taken for its end. The last "@" counts, because a password may contain one:
    // "a@b@h" is shown as "***@h".
    const std::size_t scheme_end = text.find("://");
    if (scheme_end == std::string_view::npos) return std::string(text);
    const std::size_t start = scheme_end + 3;
    std::size_t end = text.find_first_of("/?#", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view authority = text.substr(start, end - start);
    const std::size_t at = authority.rfind('@');
    if (at == std::string_view::npos) return std::string(text);
    return std::string(text.substr(0, start)) + "***@" + std::string(text.substr(start + at + 1));
}

namespace {

std::optional<TomlItemRef> entry_item(const platform::TomlEntry& entry) {
    if (const auto* value = entry.value()) return TomlItemRef{value};
    if (const auto* table = entry.table()) return TomlItemRef{table};
    if (const auto* array = entry.array_of_tables()) return TomlItemRef{array};
    return std::nullopt;
}

}  // namespace

std::optional<TomlItemRef> get_dotted(const platform::TomlDocument& document, std::string_view key) {
    // `found` holds a value at the start of each pass: it begins at the root, and the check at the
    // end of the loop returns before an empty one could be read. The pointers lead into
    // `document`, so a result must not outlive it.
    std::optional<TomlItemRef> found = TomlItemRef{&document.root()};
    for (const std::string_view part : platform::split_at_dots(key)) {
        if (const auto* const* table = std::get_if<const platform::TomlTable*>(&*found)) {
            const platform::TomlEntry* entry = (*table)->find(part);
            if (entry == nullptr) return std::nullopt;
            found = entry_item(*entry);
        } else if (const auto* const* value = std::get_if<const platform::TomlValue*>(&*found);
                   value != nullptr && (*value)->kind() == platform::TomlValueKind::InlineTable) {
            const platform::TomlValue* member = (*value)->inline_get(part);
            if (member == nullptr) return std::nullopt;
            found = TomlItemRef{member};
        } else {
            return std::nullopt;
        }
        if (!found) return std::nullopt;
    }
    return found;
}

}  // namespace tessarin::config
