/*
 * Builds one table of named texts that messages use as arguments, and looks them up by name. The
 * docs variables come first, then limits, addresses and commands, several of them formatted from
 * `kWebSite`. The list and its hash index are made together when either accessor is first called
 * and are not changed afterwards, so the spans and views handed out point into static storage.
 */
#include "l10n/builtin_defaults.hpp"

#include <array>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "protocol/docs_variables.hpp"

namespace tessarin::l10n {
namespace {

std::vector<NamedText> make_builtin_defaults() {
    const auto docs = protocol::docs_variables();
    std::vector<NamedText> list(docs.begin(), docs.end());
    list.insert(list.end(), {
                                {"usage_default_days", "30"},
                                {"usage_max_days", "400"},
                                {"usage_default_months", "12"},
                                {"usage_max_months", "120"},
                                {"query_timeout_secs", "90"},
                                {"read_timeout_secs", "15"},
                                {"api_url", std::string(kDefaultApiUrl)},
                                {"terms_url", fmt::format("{}/terms", kWebSite)},
                                {"privacy_url", fmt::format("{}/privacy", kWebSite)},
                                {"account_url", fmt::format("{}/account", kWebSite)},
                                {"support_email", std::string(kSupportEmail)},
                                {"install_command", install_script_command()},
                                {"install_command_windows", install_script_command_windows()},
                            });
    return list;
}

// `index` holds views into the strings of `list`, so `list` must stay declared first: members are
// initialised in declaration order. A copied `Defaults` would have an index pointing into the
// original.
struct Defaults {
    std::vector<NamedText> list = make_builtin_defaults();
    std::unordered_map<std::string_view, std::string_view> index = [this] {
        std::unordered_map<std::string_view, std::string_view> map;
        // A name that occurs twice keeps its first value here, so a docs variable wins over a
        // later entry, while `list` still holds both.
        for (const auto& [name, value] : list) map.try_emplace(name, value);
        return map;
    }();
};

const Defaults& defaults() {
    static const Defaults instance;
    return instance;
}

}  // namespace

std::string install_script_command() { return fmt::format("curl -fsSL {}/install.sh | sh", kWebSite); }

std::string install_script_command_windows() { return fmt::format("irm {}/install.ps1 | iex", kWebSite); }

std::span<const NamedText> builtin_defaults() { return defaults().list; }

std::optional<std::string_view> builtin_default(std::string_view name) {
    const auto& index = defaults().index;
    const auto it = index.find(name);
    if (it == index.end()) return std::nullopt;
    return it->second;
}

}  // namespace tessarin::l10n
