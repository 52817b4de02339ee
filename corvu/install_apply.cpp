/*
 * Applies an install, a refresh or an uninstall of one payload to a list of harnesses and reports
 * each handled action as a row. `install_into_harnesses` plans the actions harness by harness and
 * drops repeated targets; `apply_action` sends what is left to the step function for its kind of
 * target. A step answers with a `StepResult`, which `status_of` splits into the status and note of
 * the row; snippet, backup clean-up, url and sign-in are then added according to that status. The
 * steps share one `WriteContext`, which carries the lock folder, the dry-run flag and the project
 * boundary. The `claude` step takes no `WriteContext` and tests the dry-run flag itself before it
 * runs a command.
 */
#include "corvu/install_apply.hpp"

#include <set>
#include <string_view>
#include <utility>

#include "corvu/backup.hpp"
#include "corvu/claude.hpp"
#include "corvu/file_steps.hpp"
#include "corvu/instruction_block.hpp"
#include "corvu/json_config.hpp"
#include "corvu/server_entry.hpp"
#include "corvu/skill_folder.hpp"
#include "corvu/toml_config.hpp"
#include "platform/toml_document.hpp"
#include "platform/utf8_text.hpp"

namespace corvu {
namespace fs = std::filesystem;

namespace {

using tessarin::protocol::JsonValue;

// Null has two meanings here: no server at all, or a local one. The pointer leads into `payload`
// and is good only as long as that lives.
const McpServer::Remote* remote_of(const InstallPayload& payload) {
    return payload.server ? std::get_if<McpServer::Remote>(&payload.server->value) : nullptr;
}

// Needs `payload.server` to be set, since the local branch dereferences it unchecked;
// `claude_step` turns to removal before this call when there is no server.
std::vector<std::string> claude_add_args(const InstallPayload& payload) {
    if (const auto* remote = remote_of(payload))
        return {"mcp", "add", "--transport", "http", "--scope", "user", payload.name, remote->url};
    const auto& local = std::get<McpServer::Local>(payload.server->value);
    // The "--" ends the options of `claude`, so dashes in the server's own arguments are not taken
    // for its flags. Command "npx" with arguments "-y" and "pkg" ends in: -- npx -y pkg.
    std::vector<std::string> args = {"mcp", "add", "--scope", "user", payload.name, "--", local.command};
    args.insert(args.end(), local.args.begin(), local.args.end());
    return args;
}

// Whether the recorded registration already names this server.
bool registration_matches(const JsonValue& entry, const McpServer& server) {
    if (!entry.is_object()) return false;
    // A remote server is compared by its url alone, as an exact string; other fields of the entry
    // are not looked at. A local entry has no string "url" to match, so going from local to remote
    // counts as a change.
    if (const auto* remote = std::get_if<McpServer::Remote>(&server.value)) {
        const auto url = entry.find("url");
        return url != entry.end() && url->is_string() && url->get_ref<const std::string&>() == remote->url;
    }
    const auto& local = std::get<McpServer::Local>(server.value);
    const auto command = entry.find("command");
    if (command == entry.end() || !command->is_string() || command->get_ref<const std::string&>() != local.command)
        return false;
    const auto args = entry.find("args");
    // The sizes have to agree before the loop, which indexes the recorded array by the server's
    // own count. An entry without "args" is no match, even for a server that has none.
    if (args == entry.end() || !args->is_array() || args->size() != local.args.size()) return false;
    // Order counts: recorded "-y", "pkg" matches the same list but not "pkg", "-y". The type test
    // comes first because `get_ref` may not be used on a value that is not a string.
    for (std::size_t i = 0; i < local.args.size(); ++i) {
        const auto& arg = (*args)[i];
        if (!arg.is_string() || arg.get_ref<const std::string&>() != local.args[i]) return false;
    }
    return true;
}

// The last command of a registration change goes through here, so `success` is reported only when
// the program gave no problem.
StepResult run_claude(const fs::path& program, std::span<const std::string> args, InstallStatus success) {
    if (auto problem = run_claude_cli(program, args)) return StepResult::failed(std::move(*problem));
    return StepResult::done(success);
}

// The registration in the user scope of the `claude` program. `target_text`
// becomes the command line that is (or would be) run.
StepResult claude_step(const HarnessContext& context, const InstallPayload& payload, const InstallOptions& options,
                       std::string& target_text) {
    static const std::vector<std::string> kServersKey = {"mcpServers"};
    // The file is just read, to learn what is registered now; changes to it are left to the
    // `claude` program.
    const auto existing = read_json_config(context.homes.claude_json, kServersKey, payload.name);
    const auto remove_args = claude_remove_args(payload.name);
    const std::string remove_line = claude_command_text(remove_args);
    // A payload without a server is treated as a removal, which also guarantees that the code
    // below this block may dereference `payload.server`.
    if (options.uninstall || !payload.server) {
        target_text = remove_line;
        // Tested before the program is looked up, so a machine without `claude` and without a
        // registration reports Absent instead of asking for a manual step.
        if (!existing) return StepResult::done(InstallStatus::Absent);
        const auto program = find_on_path(context.homes.path_dirs, "claude");
        if (!program) {
            // The full command moves into the note for the user to run, so the target shrinks to a
            // short label.
            target_text = "claude mcp";
            return StepResult::manual({InstallNote::Run{remove_line}});
        }
        if (options.dry_run) return StepResult::done(InstallStatus::Removed);
        return run_claude(*program, remove_args, InstallStatus::Removed);
    }
    const auto add_args = claude_add_args(payload);
    const std::string add_line = claude_command_text(add_args);
    target_text = add_line;
    // An equal registration ends here without needing the program, so a repeated install runs no
    // command.
    if (existing && registration_matches(*existing, *payload.server)) return StepResult::done(InstallStatus::Unchanged);
    const auto program = find_on_path(context.homes.path_dirs, "claude");
    if (!program) {
        target_text = "claude mcp";
        // With an old registration the user gets both commands joined by "&&", so that the shell
        // runs the add only after a removal that worked, in the order used below.
        return StepResult::manual({InstallNote::Run{existing ? remove_line + " && " + add_line : add_line}});
    }
    if (existing) {
        if (options.dry_run) return StepResult::done(InstallStatus::Updated);
        // The old registration goes first, and the add is not tried when its removal reports a
        // problem. The row says Updated only when both went through.
        if (auto problem = run_claude_cli(*program, remove_args)) return StepResult::failed(std::move(*problem));
        return run_claude(*program, add_args, InstallStatus::Updated);
    }
    if (options.dry_run) return StepResult::done(InstallStatus::Created);
    return run_claude(*program, add_args, InstallStatus::Created);
}

StepResult json_step(const WriteContext& write, const InstallPayload& payload, const McpConfigFile& file,
                     const InstallOptions& options) {
    // Comments would not survive an edit: the user makes it. Not even read.
    if (file.path.extension() == ".jsonc") {
        // This test precedes the others, so a .jsonc file gets a manual step even when the payload
        // has no server.
        if (options.uninstall) return StepResult::manual({InstallNote::JsoncRemove{payload.name}});
        return StepResult::manual({InstallNote::JsoncEdit{}});
    }
    // Removal needs just the key path and the name, so it comes before the test for a server.
    if (options.uninstall) return remove_server_entry_json(write, file.path, file.key_path, payload.name);
    if (!payload.server) return StepResult::done(InstallStatus::Skipped);
    const auto entry = mcp_server_entry(file, *payload.server);
    if (!entry) {
        const auto* in_app = std::get_if<RemoteEntryShape::InApp>(&file.remote.value);
        const auto* remote = remote_of(payload);
        // No entry can be made for this file. Only a remote server with an in-app place goes on to
        // the manual step; a local server, or a file without such a place, is skipped.
        if (!in_app || !remote) return StepResult::done(InstallStatus::Skipped);
        // An entry of our name in the file is taken out, the file saved
        // first: no setup wrote it there, so it is the user's. The app
        // itself is where the server goes now.
        auto removed = remove_server_entry_json(write, file.path, file.key_path, payload.name, RemovalCause::Displaced);
        // A refused, failed or manual removal is handed back as it is. After a Done result its own
        // status is dropped, because what the user has to do in the app matters more for the row.
        if (!std::holds_alternative<StepResult::Done>(removed.value)) return removed;
        return StepResult::manual(
            {InstallNote::AddInApp{std::string(in_app->app), std::string(in_app->place), remote->url}});
    }
    return install_server_entry_json(write, file.path, file.key_path, payload.name, *entry);
}

StepResult toml_step(const WriteContext& write, const InstallPayload& payload, const fs::path& file,
                     const InstallOptions& options) {
    // Removal comes first because it works by name and needs no server, in the same order as
    // `json_step`.
    if (options.uninstall) return remove_server_table_toml(write, file, payload.name);
    if (!payload.server) return StepResult::done(InstallStatus::Skipped);
    return install_server_table_toml(write, file, payload.name, codex_server_table(*payload.server));
}

StepResult skill_step(const WriteContext& write, const InstallPayload& payload, const fs::path& folder,
                      const InstallOptions& options) {
    const fs::path skill_md = folder / "SKILL.md";
    if (options.uninstall) {
        // Ownership of the whole folder is judged by its SKILL.md. A foreign one leaves every file
        // in place, and a missing one means there is nothing to take out.
        const auto state = is_generated_skill(payload.name, skill_md);
        if (!state) return StepResult::failed(state.error());
        if (*state == SkillState::Foreign) return StepResult::done(InstallStatus::Skipped);
        if (*state == SkillState::Missing) return StepResult::done(InstallStatus::Absent);
        if (auto removed = remove_target(write, skill_md); !std::holds_alternative<StepResult::Done>(removed.value))
            return removed;
        // Just the files named by the payload are removed, so others that the user put in the
        // folder stay. The first result that is not Done ends the removal and becomes the result
        // of the step.
        for (const auto& file : payload.skill_files) {
            if (auto removed = remove_target(write, folder / file.path);
                !std::holds_alternative<StepResult::Done>(removed.value))
                return removed;
        }
        // A dry run has left the files where they are, so there are no folders to clear.
        if (!write.dry_run) {
            // A relative folder of one part, such as "x", has an empty parent path; the folder
            // itself is passed instead. The outcome of the clearing is dropped, so a folder that
            // stays behind does not turn the removal into a failure.
            const fs::path parent = folder.has_parent_path() ? folder.parent_path() : folder;
            (void)remove_empty_folders(folder, parent);
        }
        return StepResult::done(InstallStatus::Removed);
    }
    if (options.refresh) {
        // Only what this program wrote is rewritten.
        const auto state = is_generated_skill(payload.name, skill_md);
        if (!state) return StepResult::failed(state.error());
        // Missing and foreign skills both end as Absent, so a refresh neither creates a skill nor
        // overwrites one of the user's.
        if (*state != SkillState::Ours) return StepResult::done(InstallStatus::Absent);
    }
    return install_skill_folder(write, payload, folder, options.scope == Scope::Project);
}

StepResult rule_step(const WriteContext& write, const InstallPayload& payload, const fs::path& file,
                     const InstallOptions& options) {
    // The rule file is handled as a whole: an uninstall removes it and an install writes its full
    // text, with no merging of what it held.
    if (options.uninstall) return remove_target(write, file);
    // The description goes into the header as it stands, so it has to be one line that reads as a
    // plain YAML value. The blank line after the closing dashes parts the header from the
    // instructions.
    const std::string text =
        "---\ndescription: " + payload.rule_description + "\nalwaysApply: false\n---\n\n" + payload.instructions;
    return write_file_locked(write, file, text);
}

StepResult instructions_step(const WriteContext& write, const InstallPayload& payload, const fs::path& file,
                             const InstallOptions& options) {
    // Both calls find their block by `payload.name`, so an uninstall has to carry the name that
    // the install used.
    if (options.uninstall) return remove_instruction_block(write, file, payload.name);
    return install_instruction_block(write, file, payload.name, payload.instructions);
}

// The row's status and first note.
std::pair<InstallStatus, std::optional<InstallNote>> status_of(StepResult result) {
    // The overloads take non-const references because `result` is a by-value parameter, which lets
    // the notes be moved out of it. A new alternative in `StepResult` without an overload here
    // does not compile.
    struct Visitor {
        std::pair<InstallStatus, std::optional<InstallNote>> operator()(StepResult::Done& done) const {
            return {done.status, std::nullopt};
        }
        std::pair<InstallStatus, std::optional<InstallNote>> operator()(StepResult::Refused& refused) const {
            return {InstallStatus::Refused, std::move(refused.note)};
        }
        std::pair<InstallStatus, std::optional<InstallNote>> operator()(StepResult::Manual& manual) const {
            return {InstallStatus::Manual, std::move(manual.note)};
        }
        std::pair<InstallStatus, std::optional<InstallNote>> operator()(StepResult::Failed& failed) const {
            return {InstallStatus::Failed, std::move(failed.note)};
        }
    };
    return std::visit(Visitor{}, result.value);
}

// The file a JSON, TOML or instruction action edits; none for the others.
const fs::path* edited_file(const ActionTarget& target) {
    // The pointer leads into `target`, so it must not outlive the action. Skills, rules and the
    // `claude` registration give null, and `apply_action` then skips the backup clean-up.
    if (const auto* json = std::get_if<ActionTarget::Json>(&target.value)) return &json->file.path;
    if (const auto* toml = std::get_if<ActionTarget::Toml>(&target.value)) return &toml->file;
    if (const auto* instructions = std::get_if<ActionTarget::Instructions>(&target.value)) return &instructions->file;
    return nullptr;
}

}  // namespace

std::optional<std::string> server_entry_snippet(const ActionTarget& target, const InstallPayload& payload) {
    if (!payload.server) return std::nullopt;
    if (const auto* json = std::get_if<ActionTarget::Json>(&target.value)) {
        auto entry = mcp_server_entry(json->file, *payload.server);
        // A server that this file cannot take as an entry, such as one added inside the app, gives
        // no snippet.
        if (!entry) return std::nullopt;
        JsonValue value = JsonValue::object();
        value[payload.name] = std::move(*entry);
        // The path is walked from its last key to its first, so each turn wraps one level further
        // out. With path "a", "b" and name "n", {"n":E} becomes {"b":{"n":E}} and then
        // {"a":{"b":{"n":E}}}. An empty path leaves {"n":E}.
        for (auto key = json->file.key_path.rbegin(); key != json->file.key_path.rend(); ++key) {
            JsonValue wrapped = JsonValue::object();
            wrapped[*key] = std::move(value);
            value = std::move(wrapped);
        }
        return value.dump();
    }
    if (std::holds_alternative<ActionTarget::Toml>(target.value)) {
        using tessarin::platform::TomlValue;
        std::string assignments;
        for (const auto& assignment : codex_server_table(*payload.server).assignments) {
            // An assignment holds either a string or a list of strings; `std::get` in the second
            // branch would throw for anything else, so a new kind of value needs a branch here.
            TomlValue value = std::holds_alternative<std::string>(assignment.value)
                                  ? TomlValue::string(std::get<std::string>(assignment.value))
                                  : [&] {
                                        std::vector<TomlValue> items;
                                        for (const auto& item : std::get<std::vector<std::string>>(assignment.value))
                                            items.push_back(TomlValue::string(item));
                                        return TomlValue::array(std::move(items));
                                    }();
            if (!assignments.empty()) assignments += ' ';
            assignments += assignment.key + " = " + value.to_toml();
        }
        return "[mcp_servers." + payload.name + "] " + assignments;
    }
    return std::nullopt;
}

void clean_up_backup(const fs::path& file, std::vector<InstallNote>& notes) {
    const fs::path backup = backup_path(file);
    const auto saved = read_text_file(backup);
    // Ends without a note both when the backup cannot be read and when there is none.
    if (!saved || !*saved) return;
    const auto present = read_text_file(file);
    // When the file is back to its saved text, the backup holds nothing extra and goes. If the
    // file differs, is gone or cannot be read, the backup may be the last copy of the user's text,
    // so it stays and a note names it.
    if (present && *present && **present == **saved) {
        (void)remove_file_noted(backup);
        return;
    }
    notes.push_back({InstallNote::BackupKept{tessarin::platform::to_valid_utf8(backup.filename().native())}});
}

InstallOutcome apply_action(const HarnessContext& context, const InstallPayload& payload, const InstallAction& action,
                            const InstallOptions& options) {
    WriteContext write;
    write.lock_dir = payload.locks_dir;
    // The write helpers get the dry-run flag through this context, so most steps can run the same
    // path and report what they would do.
    write.dry_run = options.dry_run;
    // A project's files must not lead out of it (a link into the home folder).
    if (options.scope == Scope::Project) write.project_dir = context.current_dir;

    const auto* remote = remote_of(payload);
    std::string target_text;
    StepResult result = StepResult::done(InstallStatus::Skipped);
    std::visit(
        [&](const auto& target) {
            using T = std::decay_t<decltype(target)>;
            // The last branch takes whatever is not named above it. A new kind of target with a
            // `file` member would compile and be handled as an instruction file, so give it a
            // branch of its own.
            if constexpr (std::is_same_v<T, ActionTarget::Skill>) {
                target_text = display_path(context, target.folder);
                result = skill_step(write, payload, target.folder, options);
            } else if constexpr (std::is_same_v<T, ActionTarget::Rule>) {
                target_text = display_path(context, target.file);
                result = rule_step(write, payload, target.file, options);
            } else if constexpr (std::is_same_v<T, ActionTarget::Json>) {
                const auto* in_app = std::get_if<RemoteEntryShape::InApp>(&target.file.remote.value);
                // A server that is added inside the app shows that place as its target, since no
                // entry is written to the file. An uninstall still edits the file and therefore
                // shows its path.
                target_text = !options.uninstall && in_app && remote ? std::string(in_app->place)
                                                                     : display_path(context, target.file.path);
                result = json_step(write, payload, target.file, options);
            } else if constexpr (std::is_same_v<T, ActionTarget::Toml>) {
                target_text = display_path(context, target.file);
                result = toml_step(write, payload, target.file, options);
            } else if constexpr (std::is_same_v<T, ActionTarget::ClaudeCli>) {
                target_text = "claude mcp";
                // The label set just before is replaced: `claude_step` gets `target_text` by
                // reference and puts the command line there.
                result = claude_step(context, payload, options, target_text);
            } else {
                target_text = display_path(context, target.file);
                result = instructions_step(write, payload, target.file, options);
            }
        },
        action.target.value);

    auto [status, note] = status_of(std::move(result));
    InstallOutcome row{.harness = action.harness->id,
                       .kind = action_kind_text(action.kind()),
                       .target = std::move(target_text),
                       .status = status,
                       .notes = {},
                       .url = std::nullopt,
                       .sign_in = std::nullopt};
    if (note) row.notes.push_back(std::move(*note));

    const auto* json = std::get_if<ActionTarget::Json>(&action.target.value);
    const bool toml = std::holds_alternative<ActionTarget::Toml>(action.target.value);
    const bool mcp = json || toml || std::holds_alternative<ActionTarget::ClaudeCli>(action.target.value);
    // When setup could not write the entry itself, the user gets it to paste. The `claude`
    // registration is left out because its manual note already holds the command to run.
    if (!options.uninstall && payload.server && (json || toml) &&
        (status == InstallStatus::Refused || status == InstallStatus::Manual)) {
        if (auto snippet = server_entry_snippet(action.target, payload))
            row.notes.push_back({InstallNote::AddSnippet{std::move(*snippet)}});
    }
    // Must follow the step, as the clean-up compares the file as it is after the removal with its
    // backup. A dry run has changed nothing, so there the comparison would tell nothing.
    if (!options.dry_run && options.uninstall && status == InstallStatus::Removed) {
        if (const fs::path* file = edited_file(action.target)) clean_up_backup(*file, row.notes);
    }
    if (!options.uninstall && remote && mcp) {
        row.url = remote->url;
        // The url is shown even for a refused or failed row, but sign-in is offered only when the
        // server is in place, would be, or is left to the user. Unchanged rows and dry runs
        // therefore get it too.
        if (status != InstallStatus::Refused && status != InstallStatus::Failed) {
            // A sign-in set on the JSON file wins over the one of its harness; when both are null
            // the row has none.
            const SignInFn sign_in = json && json->file.sign_in ? json->file.sign_in : action.harness->sign_in;
            if (sign_in) row.sign_in = sign_in(payload.name);
        }
    }
    return row;
}

std::vector<InstallOutcome> install_into_harnesses(const HarnessContext& context, const InstallPayload& payload,
                                                   std::span<const Harness* const> harnesses,
                                                   const InstallOptions& options) {
    // An install without a server plans no MCP action; a removal plans them all.
    const bool mcp = options.mcp && (options.uninstall || payload.server.has_value());
    // Goes to the planner as false for an uninstall, which has no reason to bring a new
    // instruction file into being.
    const bool create_instructions = !options.uninstall;
    std::set<std::string> keys;
    std::vector<InstallOutcome> rows;
    for (const Harness* harness : harnesses) {
        if (harness->project_only && options.scope == Scope::User) continue;
        // Each harness is planned after the actions of those before it were applied, so its plan
        // sees the disk as they left it.
        for (const auto& action :
             plan_harness(context, payload, *harness, options.scope, options.skill, mcp, create_instructions)) {
            // Harnesses can share a target. The first one in `harnesses` acts on it and gets the
            // row; a later action with the same key is dropped, so the order of the span decides
            // whose id is reported.
            if (!keys.insert(action.key(options.scope)).second) continue;
            // A failed or refused row does not stop the loop; the remaining actions still run and
            // report for themselves.
            rows.push_back(apply_action(context, payload, action, options));
        }
    }
    return rows;
}

}  // namespace corvu
