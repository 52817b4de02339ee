#include "corvu/harness_status.hpp"

#include <system_error>

#include "corvu/install_plan.hpp"
#include "platform/read_file.hpp"
#include "platform/toml_document.hpp"

namespace corvu {
namespace fs = std::filesystem;
using tessarin::protocol::JsonValue;

FoundCommand command_exists(std::span<const fs::path> path_dirs, std::string_view command) {
    if (command.starts_with('/')) {
        std::error_code error;
        const auto status = fs::status(fs::path(command), error);
        return {std::string(command), !error && fs::exists(status) && !fs::is_directory(status)};
    }
    return {std::string(command), !command.empty() && find_on_path(path_dirs, command).has_value()};
}

ServerEntryState classify_server_entry(std::span<const fs::path> path_dirs, const JsonValue& entry) {
    if (!entry.is_object()) return {ServerEntryState::Unknown{}};
    for (const char* member : {"url", "httpUrl", "serverUrl"}) {
        const auto at = entry.find(member);
        if (at != entry.end() && at->is_string()) return {ServerEntryState::Remote{at->get<std::string>()}};
    }
    const auto command = entry.find("command");
    const JsonValue* program = nullptr;
    if (command != entry.end() && command->is_string()) program = &*command;
    if (command != entry.end() && command->is_array() && !command->empty() && command->front().is_string())
        program = &command->front();
    if (!program) return {ServerEntryState::Unknown{}};
    auto found = command_exists(path_dirs, program->get_ref<const std::string&>());
    return {ServerEntryState::Local{std::move(found.command), found.found}};
}

namespace {

namespace platform = tessarin::platform;

bool status_is_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error) && !error;
}

/// The entry named `name` under `key_path` of a JSON file with comments;
/// none when anything on the way is missing or unreadable.
std::optional<JsonValue> read_json_entry(const fs::path& file, std::span<const std::string> key_path,
                                         std::string_view name) {
    auto text = platform::read_file(file);
    if (!text) return std::nullopt;
    auto root = JsonValue::parse(*text, nullptr, false, true);
    const JsonValue* at = &root;
    for (const auto& key : key_path) {
        if (!at->is_object()) return std::nullopt;
        const auto member = at->find(key);
        if (member == at->end()) return std::nullopt;
        at = &*member;
    }
    if (!at->is_object()) return std::nullopt;
    const auto entry = at->find(name);
    if (entry == at->end()) return std::nullopt;
    return *entry;
}

/// A TOML table, whether written as a section or inline.
struct TomlTableView {
    const platform::TomlTable* table = nullptr;
    const platform::TomlValue* inline_table = nullptr;

    const platform::TomlValue* value(std::string_view key) const {
        if (table) return table->get_value(key);
        return inline_table ? inline_table->inline_get(key) : nullptr;
    }

    std::optional<TomlTableView> member(std::string_view key) const {
        if (table) {
            if (const auto* sub = table->get_table(key)) return TomlTableView{sub, nullptr};
        }
        const auto* held = value(key);
        if (held && held->kind() == platform::TomlValueKind::InlineTable) return TomlTableView{nullptr, held};
        return std::nullopt;
    }

    const std::string* string(std::string_view key) const {
        const auto* held = value(key);
        return held ? held->as_string() : nullptr;
    }
};

/// Codex's entry for the server: its url, else its command, else neither.
std::optional<ServerEntryState> read_toml_entry(const HarnessContext& context, const fs::path& file,
                                                std::string_view name) {
    auto text = platform::read_file(file);
    if (!text) return std::nullopt;
    auto document = platform::TomlDocument::parse(*text);
    if (!document) return std::nullopt;
    const auto servers = TomlTableView{&document->root(), nullptr}.member("mcp_servers");
    if (!servers) return std::nullopt;
    const auto entry = servers->member(name);
    if (!entry) return std::nullopt;
    if (const auto* url = entry->string("url")) return ServerEntryState{ServerEntryState::Remote{*url}};
    if (const auto* command = entry->string("command")) {
        auto found = command_exists(context.homes.path_dirs, *command);
        return ServerEntryState{ServerEntryState::Local{std::move(found.command), found.found}};
    }
    return ServerEntryState{ServerEntryState::Unknown{}};
}

}  // namespace

HarnessStatus harness_status(const HarnessContext& context, const InstallPayload& payload, Scope scope) {
    HarnessStatus status;
    const auto add_json = [&](const fs::path& file, std::span<const std::string> key_path, const Harness& harness) {
        if (auto entry = read_json_entry(file, key_path, payload.name))
            status.servers.emplace_back(classify_server_entry(context.homes.path_dirs, *entry), harness.id);
    };
    for (const auto& harness : HARNESSES) {
        for (const auto& action : plan_harness(context, payload, harness, scope, true, true, false)) {
            std::visit(
                [&](const auto& t) {
                    using T = std::decay_t<decltype(t)>;
                    if constexpr (std::is_same_v<T, ActionTarget::Skill>) {
                        const bool listed = !status.skills.empty() && status.skills.back() == harness.id;
                        if (!listed && status_is_file(t.folder / "SKILL.md")) status.skills.push_back(harness.id);
                    } else if constexpr (std::is_same_v<T, ActionTarget::Json>) {
                        add_json(t.file.path, t.file.key_path, harness);
                    } else if constexpr (std::is_same_v<T, ActionTarget::Toml>) {
                        if (auto entry = read_toml_entry(context, t.file, payload.name))
                            status.servers.emplace_back(std::move(*entry), harness.id);
                    } else if constexpr (std::is_same_v<T, ActionTarget::ClaudeCli>) {
                        const std::string key_path[] = {"mcpServers"};
                        add_json(context.homes.claude_json, key_path, harness);
                    }
                },
                action.target.value);
        }
    }
    return status;
}

}  // namespace corvu
