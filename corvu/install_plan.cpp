/*
 * Turns a harness's description into an ordered list of install actions, and that list into a row
 * for display. plan_harness asks the harness for its folders, has plan_mcp add the server
 * registrations and ends with the project's instruction files. list_harnesses runs the same
 * planner with every part switched on and condenses the targets. An action stores no kind or key:
 * both are worked out from its target on demand. It does keep a plain pointer to its harness,
 * which must therefore outlive the plan.
 */
#include "corvu/install_plan.hpp"

#include "corvu/file_steps.hpp"

#include <system_error>

namespace corvu {
namespace fs = std::filesystem;

std::string_view scope_text(Scope scope) { return scope == Scope::User ? "User" : "Project"; }

std::string_view action_kind_text(ActionKind kind) {
    switch (kind) {
        case ActionKind::Skill:
            return "skill";
        case ActionKind::Rule:
            return "rule";
        case ActionKind::Mcp:
            return "mcp";
        case ActionKind::Instructions:
            return "instructions";
    }
    // Every enumerator returns above; this covers a value outside the enumeration.
    return "mcp";
}

ActionKind InstallAction::kind() const {
    // The numbers are positions in the variant of ActionTarget: Skill 0, Rule 1, Json 2, Toml 3,
    // ClaudeCli 4, Instructions 5. Reordering or inserting alternatives there still compiles but
    // gives wrong kinds, so change both together.
    switch (target.value.index()) {
        case 0:
            return ActionKind::Skill;
        case 1:
            return ActionKind::Rule;
        case 5:
            return ActionKind::Instructions;
        default:
            return ActionKind::Mcp;
    }
}

std::string InstallAction::key(Scope scope) const {
    const auto kind_and = [this](const fs::path& path) {
        return std::string(action_kind_text(kind())) + ":" + path.string();
    };
    return std::visit(
        [&](const auto& t) -> std::string {
            using T = std::decay_t<decltype(t)>;
            // Json and Toml targets both get the prefix "mcp:", so two harnesses that share one
            // configuration file get the same key. Paths go in as spelled, without normalizing:
            // two spellings of one file are two keys. The command line target has no path, so the
            // scope takes its place.
            if constexpr (std::is_same_v<T, ActionTarget::Skill>)
                return kind_and(t.folder);
            else if constexpr (std::is_same_v<T, ActionTarget::Json>)
                return "mcp:" + t.file.path.string();
            else if constexpr (std::is_same_v<T, ActionTarget::ClaudeCli>)
                return "mcp:claude-cli:" + std::string(scope_text(scope));
            else
                return kind_and(t.file);
        },
        target.value);
}

namespace {

/// Links followed; an error counts as absent.
bool plan_is_folder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error) && !error;
}

// A folder that bears the name of an instruction file does not count as one.
bool plan_is_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error) && !error;
}

/// Claude Code's project servers, which its program does not register.
McpConfigFile claude_project_file(const HarnessContext& context) {
    return McpConfigFile{.remote = {RemoteEntryShape::Http{}},
                         .path = context.current_dir / ".mcp.json",
                         .key_path = {"mcpServers"},
                         .local = LocalEntryShape::Stdio};
}

// Appends to `plan` what the harness's kind of MCP support calls for; a kind without a branch
// below adds nothing.
void plan_mcp(std::vector<InstallAction>& plan, const HarnessContext& context, const Harness& harness, Scope scope) {
    const auto add = [&](ActionTarget target) { plan.push_back({&harness, std::move(target)}); };
    std::visit(
        [&](const auto& support) {
            using T = std::decay_t<decltype(support)>;
            if constexpr (std::is_same_v<T, McpSupport::ClaudeCli>) {
                // The program is used for the user scope only; the project scope edits a JSON file
                // in the current folder instead.
                if (scope == Scope::User)
                    add({ActionTarget::ClaudeCli{}});
                else
                    add({ActionTarget::Json{claude_project_file(context)}});
            } else if constexpr (std::is_same_v<T, McpSupport::Toml>) {
                add({ActionTarget::Toml{support.config(context, scope)}});
            } else if constexpr (std::is_same_v<T, McpSupport::Json>) {
                for (auto& file : support.config(context, scope)) {
                    // The parent folder must already exist for such a file, otherwise it is left
                    // out of the plan. The test reads the path, so it has to come before the move
                    // below.
                    if (file.only_if_folder_exists && !plan_is_folder(file.path.parent_path())) continue;
                    add({ActionTarget::Json{std::move(file)}});
                }
            }
        },
        harness.mcp.value);
}

}  // namespace

std::vector<InstallAction> plan_harness(const HarnessContext& context, const InstallPayload& payload,
                                        const Harness& harness, Scope scope, bool skill, bool mcp,
                                        bool create_instructions) {
    std::vector<InstallAction> plan;
    if (skill) {
        if (harness.skills_dir)
            plan.push_back({&harness, {ActionTarget::Skill{harness.skills_dir(context, scope) / payload.name}}});
        // Two ways to have no rule file: the harness has no such function, or the function gives
        // none for this scope. With the payload name "demo" the file is "demo.mdc".
        if (harness.rules_dir) {
            if (auto rules = harness.rules_dir(context, scope))
                plan.push_back({&harness, {ActionTarget::Rule{*rules / (payload.name + ".mdc")}}});
        }
    }
    if (mcp) plan_mcp(plan, context, harness, scope);
    // Instruction files depend on the scope and the harness alone, not on `skill` or `mcp`.
    if (scope == Scope::Project && harness.project_only) {
        // The plan may already hold skill, rule and server actions, so only growth from here on
        // shows that an instruction file was found. If just CLAUDE.md exists, it gets the one
        // action and AGENTS.md is not planned.
        const auto before = plan.size();
        for (const char* name : {"AGENTS.md", "CLAUDE.md", "GEMINI.md"}) {
            const auto file = context.current_dir / name;
            if (plan_is_file(file)) plan.push_back({&harness, {ActionTarget::Instructions{file}}});
        }
        if (plan.size() == before && create_instructions)
            plan.push_back({&harness, {ActionTarget::Instructions{context.current_dir / "AGENTS.md"}}});
    }
    return plan;
}

std::vector<HarnessRow> list_harnesses(const HarnessContext& context, const InstallPayload& payload, Scope scope) {
    // False as well when the payload has no server; the rows then show file paths.
    const bool remote_server = payload.server && std::holds_alternative<McpServer::Remote>(payload.server->value);
    std::vector<HarnessRow> rows;
    rows.reserve(HARNESSES.size());
    for (const auto& harness : HARNESSES) {
        HarnessRow row{
            .id = harness.id, .name = harness.name, .detected = harness.detect(context), .skill = {}, .mcp = {}};
        // With `create_instructions` on, a project-only harness in the project scope has a
        // destination to show even before any instruction file exists.
        for (const auto& action : plan_harness(context, payload, harness, scope, true, true, true)) {
            std::visit(
                [&](const auto& t) {
                    using T = std::decay_t<decltype(t)>;
                    if constexpr (std::is_same_v<T, ActionTarget::Skill>) {
                        // The first target wins. Skill actions come before instruction actions in
                        // a plan, so an instruction file shows only where there is no skill
                        // folder; with both AGENTS.md and CLAUDE.md present, the row names
                        // AGENTS.md. Rule targets have no branch and do not appear.
                        if (!row.skill) row.skill = display_path(context, t.folder);
                    } else if constexpr (std::is_same_v<T, ActionTarget::Instructions>) {
                        if (!row.skill) row.skill = display_path(context, t.file);
                    } else if constexpr (std::is_same_v<T, ActionTarget::Json>) {
                        const auto* in_app = std::get_if<RemoteEntryShape::InApp>(&t.file.remote.value);
                        // The place in the app replaces the path only for a remote server; a local
                        // one is still listed under its file.
                        if (in_app && remote_server)
                            row.mcp.emplace_back(in_app->place);
                        else
                            row.mcp.push_back(display_path(context, t.file.path));
                    } else if constexpr (std::is_same_v<T, ActionTarget::Toml>) {
                        row.mcp.push_back(display_path(context, t.file));
                    } else if constexpr (std::is_same_v<T, ActionTarget::ClaudeCli>) {
                        row.mcp.emplace_back("claude mcp add --scope user");
                    }
                },
                action.target.value);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace corvu
