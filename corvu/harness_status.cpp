/*
 * Finds what is present on disk by asking `plan_harness` for the actions of each row in
 * `HARNESSES` and looking at the places they name. `harness_status` tests skill folders itself;
 * JSON entries go through `classify_server_entry` and TOML ones through `read_toml_entry`. Both
 * settle a local program with `command_exists`, which searches the context's PATH folders when the
 * command is no absolute path. Both result lists follow the order of the table, then that of the
 * plan.
 */
#include "corvu/harness_status.hpp"

#include <system_error>

#include "corvu/install_plan.hpp"
#include "corvu/json_config.hpp"
#include "corvu/toml_config.hpp"

namespace corvu {
namespace fs = std::filesystem;
using tessarin::protocol::JsonValue;

FoundCommand command_exists(std::span<const fs::path> path_dirs, std::string_view command) {
    // This branch asks for no execute bit: "/opt/x" with mode 0644 counts as found, while the bare
    // name "x" needs a regular file with some execute bit in one of the folders.
    if (command.starts_with('/')) {
        std::error_code error;
        const auto status = fs::status(fs::path(command), error);
        return {std::string(command), !error && fs::exists(status) && !fs::is_directory(status)};
    }
    return {std::string(command), !command.empty() && find_on_path(path_dirs, command).has_value()};
}

ServerEntryState classify_server_entry(std::span<const fs::path> path_dirs, const JsonValue& entry) {
    if (!entry.is_object()) return {ServerEntryState::Unknown{}};
    // A member of another type is passed over: with "url": 5 and a string "httpUrl", the second is
    // taken. Returning from the loop also makes a URL win over a "command" in the same entry.
    for (const char* member : {"url", "httpUrl", "serverUrl"}) {
        const auto at = entry.find(member);
        if (at != entry.end() && at->is_string()) return {ServerEntryState::Remote{at->get<std::string>()}};
    }
    const auto command = entry.find("command");
    const JsonValue* program = nullptr;
    if (command != entry.end() && command->is_string()) program = &*command;
    // ["npx", "-y", "pkg"] gives "npx"; the arguments play no part. `empty()` must be asked before
    // `front()`, which has nothing to give on an empty array.
    if (command != entry.end() && command->is_array() && !command->empty() && command->front().is_string())
        program = &command->front();
    if (!program) return {ServerEntryState::Unknown{}};
    auto found = command_exists(path_dirs, program->get_ref<const std::string&>());
    return {ServerEntryState::Local{std::move(found.command), found.found}};
}

namespace {

bool status_is_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error) && !error;
}

/// Codex's entry for the server: its url, else its command, else neither.
std::optional<ServerEntryState> read_toml_entry(const HarnessContext& context, const fs::path& file,
                                                std::string_view name) {
    // The order sets the indexes used below: 0 is the url, 1 the command.
    constexpr std::string_view keys[] = {"url", "command"};
    auto values = mcp_server_strings(file, name, keys);
    if (!values) return std::nullopt;
    if (const auto& url = (*values)[0]) return ServerEntryState{ServerEntryState::Remote{*url}};
    if (const auto& command = (*values)[1]) {
        auto found = command_exists(context.homes.path_dirs, *command);
        return ServerEntryState{ServerEntryState::Local{std::move(found.command), found.found}};
    }
    return ServerEntryState{ServerEntryState::Unknown{}};
}

}  // namespace

HarnessStatus harness_status(const HarnessContext& context, const InstallPayload& payload, Scope scope) {
    HarnessStatus status;
    const auto add_json = [&](const fs::path& file, std::span<const std::string> key_path, const Harness& harness) {
        if (auto entry = read_json_config(file, key_path, payload.name))
            status.servers.emplace_back(classify_server_entry(context.homes.path_dirs, *entry), harness.id);
    };
    for (const auto& harness : HARNESSES) {
        for (const auto& action : plan_harness(context, payload, harness, scope, true, true, false)) {
            std::visit(
                [&](const auto& t) {
                    using T = std::decay_t<decltype(t)>;
                    if constexpr (std::is_same_v<T, ActionTarget::Skill>) {
                        // The actions of one harness come in one run, so comparing with the last
                        // id is enough to keep it from being listed twice.
                        const bool listed = !status.skills.empty() && status.skills.back() == harness.id;
                        if (!listed && status_is_file(t.folder / "SKILL.md")) status.skills.push_back(harness.id);
                    } else if constexpr (std::is_same_v<T, ActionTarget::Json>) {
                        add_json(t.file.path, t.file.key_path, harness);
                    } else if constexpr (std::is_same_v<T, ActionTarget::Toml>) {
                        if (auto entry = read_toml_entry(context, t.file, payload.name))
                            status.servers.emplace_back(std::move(*entry), harness.id);
                    } else if constexpr (std::is_same_v<T, ActionTarget::ClaudeCli>) {
                        // The entry is looked up in the homes' `claude_json`, not in a path taken
                        // from the target.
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
