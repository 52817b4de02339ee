/*
 * Turns the environment into a set of base folders and describes, per harness, how to detect it
 * and where its skills, rules and server entries belong. `from_env` fills a `HarnessContext` once;
 * the functions behind the `kHarnesses` rows then derive paths from that context and a `Scope`, so
 * none of them reads the environment again. Nothing here writes: the disk is only looked at, by
 * the detection tests, `find_on_path` and `opencode_file`. Other code reaches the rows through
 * `HARNESSES` or `harness_by_id`.
 */
#include "corvu/harnesses.hpp"

#include <array>
#include <string>
#include <system_error>

namespace corvu {
namespace fs = std::filesystem;

// `home` is the fallback for most folders below, so it must stay intact until the return statement
// moves it into the context.
HarnessContext HarnessHomes::from_env(fs::path home, fs::path current_dir, const tessarin::platform::Environment& env) {
    const auto value_or = [&](std::string_view name, const fs::path& fallback) {
        const auto value = env.get_non_empty(name);
        return value ? fs::path(*value) : fallback;
    };
    HarnessHomes homes;
    // Empty entries would stand for the current folder, where a cloned project
    // could plant a program of a harness's name: they are never searched.
    if (const auto path = env.get("PATH")) {
        std::string_view rest = *path;
        // "/a::/b" yields "/a", skips the empty piece and ends with "/b". The break must come
        // before `remove_prefix`: `npos` + 1 wraps to 0, so the last piece would be read again
        // without end.
        while (true) {
            const auto colon = rest.find(':');
            const auto part = rest.substr(0, colon);
            if (!part.empty()) homes.path_dirs.emplace_back(part);
            if (colon == std::string_view::npos) break;
            rest.remove_prefix(colon + 1);
        }
    }
    // With the variable set to "/x" the two places are "/x" and "/x/.claude.json". Without it they
    // are "~/.claude" and "~/.claude.json", where the JSON file lies beside the folder, not in it.
    const auto claude_config = env.get_non_empty("CLAUDE_CONFIG_DIR");
    homes.claude_dir = claude_config ? fs::path(*claude_config) : home / ".claude";
    homes.claude_json = (claude_config ? fs::path(*claude_config) : home) / ".claude.json";
    homes.codex_home = value_or("CODEX_HOME", home / ".codex");
    // This variable stands in for the home folder, so "/g" gives "/g/.gemini"; CODEX_HOME and
    // COPILOT_HOME name the harness's folder itself.
    homes.gemini_dir = value_or("GEMINI_CLI_HOME", home) / ".gemini";
    homes.copilot_home = value_or("COPILOT_HOME", home / ".copilot");
    homes.pi_agent_dir = value_or("PI_CODING_AGENT_DIR", home / ".pi" / "agent");
    // Every use of XDG_CONFIG_HOME follows the platform's rule, which takes
    // only an absolute path and warns of a relative one as ignored: files
    // never land under whatever the current folder happens to be.
    if (const auto xdg = env.get_non_empty("XDG_CONFIG_HOME"); xdg && fs::path(*xdg).is_absolute()) {
        homes.appdata = fs::path(*xdg);
    }
    // `appdata` stays empty without a usable variable, and `roaming_app_data` then falls back to
    // the same "~/.config" as here.
    homes.xdg_config = homes.appdata.value_or(home / ".config");
    return HarnessContext{std::move(home), std::move(current_dir), std::move(homes)};
}

// The first match in the order of `dirs` wins, and a file without an execute bit does not end the
// search. Any one of the three bits is enough; whether this user may run the file is not asked.
// `name` should not be absolute: joining an absolute path discards `dir`, so the folders would
// play no part.
std::optional<fs::path> find_on_path(std::span<const fs::path> dirs, std::string_view name) {
    constexpr auto any_exec = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    for (const auto& dir : dirs) {
        if (dir.empty()) continue;
        auto candidate = dir / name;
        std::error_code error;
        const auto status = fs::status(candidate, error);
        if (!error && fs::is_regular_file(status) && (status.permissions() & any_exec) != fs::perms::none) {
            return candidate;
        }
    }
    return std::nullopt;
}

fs::path roaming_app_data(const HarnessContext& context, std::string_view relative) {
    const auto& base = context.homes.appdata;
    return (base ? *base : context.home / ".config") / relative;
}

namespace {

/// A directory once links are followed; any error counts as absent.
bool is_folder(const fs::path& path) {
    std::error_code error;
    return fs::is_directory(path, error) && !error;
}

bool on_path(const HarnessContext& context, std::string_view name) {
    return find_on_path(context.homes.path_dirs, name).has_value();
}

/// `pattern` with every "{}" replaced by the server name.
std::string with_name(std::string_view pattern, std::string_view name) {
    // For "codex mcp login {}" and "srv" the loop appends "codex mcp login " and "srv", leaving an
    // empty rest. The inserted name is not scanned again, so a "{}" inside it cannot loop.
    std::string out;
    for (std::size_t at; (at = pattern.find("{}")) != std::string_view::npos;) {
        out.append(pattern.substr(0, at)).append(name);
        pattern.remove_prefix(at + 2);
    }
    return out.append(pattern);
}

// Serves the harnesses whose layout below the home folder and below the project is the same; the
// others spell out both branches because their user folder can be moved by a variable or has
// another name.
fs::path base_of(const HarnessContext& context, Scope scope, const fs::path& user) {
    return scope == Scope::User ? user : context.current_dir;
}

// Detection: the tests run in order and stop at the first that holds.

bool claude_code_detect(const HarnessContext& c) { return is_folder(c.homes.claude_dir) || on_path(c, "claude"); }
bool codex_detect(const HarnessContext& c) { return is_folder(c.homes.codex_home) || on_path(c, "codex"); }
bool gemini_detect(const HarnessContext& c) { return is_folder(c.homes.gemini_dir) || on_path(c, "gemini"); }
bool cursor_detect(const HarnessContext& c) { return is_folder(c.home / ".cursor") || on_path(c, "cursor"); }
bool opencode_detect(const HarnessContext& c) {
    return is_folder(c.homes.xdg_config / "opencode") || on_path(c, "opencode");
}
// "code" alone is enough, because this row covers the VS Code configuration as well as the CLI's.
bool copilot_detect(const HarnessContext& c) {
    return is_folder(c.homes.copilot_home) || on_path(c, "copilot") || on_path(c, "code");
}
bool windsurf_detect(const HarnessContext& c) {
    return is_folder(c.home / ".codeium" / "windsurf") || is_folder(roaming_app_data(c, "devin")) ||
           on_path(c, "devin");
}
bool claude_desktop_detect(const HarnessContext& c) { return is_folder(roaming_app_data(c, "Claude")); }
// Only the folder counts here: a `pi` program on the PATH without it is not detected.
bool pi_detect(const HarnessContext& c) { return is_folder(c.homes.pi_agent_dir); }
bool always_present(const HarnessContext&) { return true; }
bool never_present(const HarnessContext&) { return false; }

// Skills and rules folders.

fs::path claude_skills_dir(const HarnessContext& c, Scope s) {
    return s == Scope::User ? c.homes.claude_dir / "skills" : c.current_dir / ".claude" / "skills";
}
// The codex, pi and generic rows share this folder, so a skill written or removed for one of them
// is written or removed for all three.
fs::path agents_skills_dir(const HarnessContext& c, Scope s) { return base_of(c, s, c.home) / ".agents" / "skills"; }
fs::path gemini_skills_dir(const HarnessContext& c, Scope s) {
    return s == Scope::User ? c.homes.gemini_dir / "skills" : c.current_dir / ".gemini" / "skills";
}
fs::path cursor_skills_dir(const HarnessContext& c, Scope s) { return base_of(c, s, c.home) / ".cursor" / "skills"; }
fs::path opencode_skills_dir(const HarnessContext& c, Scope s) {
    return s == Scope::User ? c.homes.xdg_config / "opencode" / "skills" : c.current_dir / ".opencode" / "skills";
}
fs::path copilot_skills_dir(const HarnessContext& c, Scope s) {
    return s == Scope::User ? c.homes.copilot_home / "skills" : c.current_dir / ".github" / "skills";
}
// Rules exist only inside a project; none in the user scope means there is no folder to write to.
std::optional<fs::path> cursor_rules_dir(const HarnessContext& c, Scope s) {
    if (s == Scope::User) return std::nullopt;
    return c.current_dir / ".cursor" / "rules";
}

// Sign-in.

SignIn claude_code_sign_in(std::string_view) { return {SignIn::Harness{"/mcp"}}; }
SignIn codex_sign_in(std::string_view n) { return {SignIn::Command{with_name("codex mcp login {}", n)}}; }
SignIn gemini_sign_in(std::string_view n) { return {SignIn::Harness{with_name("/mcp auth {}", n)}}; }
// The program in this line is "agent", not the "cursor" that detection looks for.
SignIn cursor_sign_in(std::string_view n) { return {SignIn::Command{with_name("agent mcp login {}", n)}}; }
SignIn opencode_sign_in(std::string_view n) { return {SignIn::Command{with_name("opencode mcp auth {}", n)}}; }
SignIn windsurf_sign_in(std::string_view n) { return {SignIn::Command{with_name("devin mcp login {}", n)}}; }
SignIn pi_sign_in(std::string_view n) { return {SignIn::Command{with_name("pi mcp login {}", n)}}; }
SignIn vscode_sign_in(std::string_view) { return {SignIn::Automatic{}}; }

// MCP configuration files.

using Shape = RemoteEntryShape;
using Local = LocalEntryShape;

// The result has a one-element key path and leaves the other fields at their defaults. The
// wrappers below take the file by value and each set one different field, so they nest in any
// order.
McpConfigFile servers_file(fs::path path, Shape remote, Local local, std::string key = "mcpServers") {
    return {.remote = remote, .path = std::move(path), .key_path = {std::move(key)}, .local = local};
}
McpConfigFile full_path(McpConfigFile file) {
    file.full_path_command = true;
    return file;
}
McpConfigFile if_folder_exists(McpConfigFile file) {
    file.only_if_folder_exists = true;
    return file;
}
// Used for the VS Code files, whose sign-in differs from the one on the copilot row.
McpConfigFile signed_in_by(McpConfigFile file, SignInFn sign_in) {
    file.sign_in = sign_in;
    return file;
}

fs::path codex_config(const HarnessContext& c, Scope s) {
    return s == Scope::User ? c.homes.codex_home / "config.toml" : c.current_dir / ".codex" / "config.toml";
}

std::vector<McpConfigFile> gemini_config(const HarnessContext& c, Scope s) {
    const auto dir = s == Scope::User ? c.homes.gemini_dir : c.current_dir / ".gemini";
    return {servers_file(dir / "settings.json", {Shape::Http{}}, Local::Plain)};
}

std::vector<McpConfigFile> cursor_config(const HarnessContext& c, Scope s) {
    return {full_path(servers_file(base_of(c, s, c.home) / ".cursor" / "mcp.json", {Shape::Url{}}, Local::Stdio))};
}

/// "opencode.json" when it exists, else "opencode.jsonc" when that exists,
/// else "opencode.json"; an entry of any kind counts.
fs::path opencode_file(const fs::path& dir) {
    // `symlink_status` does not follow links, so an "opencode.json" that links to nothing still
    // counts and is chosen over an existing "opencode.jsonc".
    const auto exists = [](const fs::path& path) {
        std::error_code error;
        return fs::exists(fs::symlink_status(path, error)) && !error;
    };
    if (exists(dir / "opencode.json")) return dir / "opencode.json";
    if (exists(dir / "opencode.jsonc")) return dir / "opencode.jsonc";
    return dir / "opencode.json";
}

std::vector<McpConfigFile> opencode_config(const HarnessContext& c, Scope s) {
    // In a project the file lies in the project folder itself, not in the ".opencode" folder that
    // holds the skills.
    const auto dir = s == Scope::User ? c.homes.xdg_config / "opencode" : c.current_dir;
    return {servers_file(opencode_file(dir), {Shape::Remote{}}, Local::LocalArray, "mcp")};
}

std::vector<McpConfigFile> copilot_config(const HarnessContext& c, Scope s) {
    if (s == Scope::Project) {
        return {signed_in_by(
            full_path(servers_file(c.current_dir / ".vscode" / "mcp.json", {Shape::Http{}}, Local::Stdio, "servers")),
            vscode_sign_in)};
    }
    // The CLI's file is listed without a condition, VS Code's is flagged to need an existing
    // folder. They also differ in key: the default "mcpServers" against "servers".
    return {
        servers_file(c.homes.copilot_home / "mcp-config.json", {Shape::HttpAllTools{}}, Local::Local),
        signed_in_by(if_folder_exists(full_path(servers_file(roaming_app_data(c, "Code/User") / "mcp.json",
                                                             {Shape::Http{}}, Local::Stdio, "servers"))),
                     vscode_sign_in),
    };
}

std::vector<McpConfigFile> windsurf_config(const HarnessContext& c, Scope s) {
    if (s == Scope::Project) {
        return {full_path(servers_file(c.current_dir / ".devin" / "mcp_config.json", {Shape::Url{}}, Local::Plain))};
    }
    // The two files take different remote shapes, `Url` and `ServerUrl`, so an entry made for one
    // does not fit the other as it is.
    return {
        full_path(servers_file(roaming_app_data(c, "devin") / "mcp_config.json", {Shape::Url{}}, Local::Plain)),
        if_folder_exists(full_path(
            servers_file(c.home / ".codeium" / "windsurf" / "mcp_config.json", {Shape::ServerUrl{}}, Local::Plain))),
    };
}

std::vector<McpConfigFile> claude_desktop_config(const HarnessContext& c, Scope s) {
    // An empty list, not an error: this harness has no configuration place in a project.
    if (s == Scope::Project) return {};
    const Shape in_app{Shape::InApp{"Claude Desktop", "Customize > Connectors > Add custom connector"}};
    return {
        full_path(servers_file(roaming_app_data(c, "Claude") / "claude_desktop_config.json", in_app, Local::Plain))};
}

std::vector<McpConfigFile> pi_config(const HarnessContext& c, Scope s) {
    const auto file = s == Scope::User ? c.homes.pi_agent_dir / "mcp.json" : c.current_dir / ".pi" / "mcp.json";
    return {servers_file(file, {Shape::UrlDirect{}}, Local::Plain)};
}

// The row order is the order in which callers walk the harnesses and so shows in results such as
// `HarnessStatus`. A field left out keeps the default of `Harness`: "windsurf" has no
// `skills_dir`, and "claude-desktop" neither that nor a `sign_in`, so callers must check before
// calling. Each id must be unique, since `harness_by_id` stops at the first match.
constexpr auto kHarnesses = std::to_array<Harness>({
    {.id = "claude-code",
     .name = "Claude Code",
     .mcp = {McpSupport::ClaudeCli{}},
     .detect = claude_code_detect,
     .skills_dir = claude_skills_dir,
     .sign_in = claude_code_sign_in},
    {.id = "codex",
     .name = "Codex",
     .mcp = {McpSupport::Toml{codex_config}},
     .detect = codex_detect,
     .skills_dir = agents_skills_dir,
     .sign_in = codex_sign_in},
    {.id = "gemini-cli",
     .name = "Gemini CLI",
     .mcp = {McpSupport::Json{gemini_config}},
     .detect = gemini_detect,
     .skills_dir = gemini_skills_dir,
     .sign_in = gemini_sign_in},
    {.id = "cursor",
     .name = "Cursor",
     .mcp = {McpSupport::Json{cursor_config}},
     .detect = cursor_detect,
     .skills_dir = cursor_skills_dir,
     .rules_dir = cursor_rules_dir,
     .sign_in = cursor_sign_in},
    {.id = "opencode",
     .name = "OpenCode",
     .mcp = {McpSupport::Json{opencode_config}},
     .detect = opencode_detect,
     .skills_dir = opencode_skills_dir,
     .sign_in = opencode_sign_in},
    {.id = "copilot",
     .name = "GitHub Copilot (VS Code / CLI)",
     .mcp = {McpSupport::Json{copilot_config}},
     .detect = copilot_detect,
     .skills_dir = copilot_skills_dir,
     .sign_in = gemini_sign_in},
    {.id = "windsurf",
     .name = "Windsurf (Devin Desktop)",
     .mcp = {McpSupport::Json{windsurf_config}},
     .detect = windsurf_detect,
     .sign_in = windsurf_sign_in},
    {.id = "claude-desktop",
     .name = "Claude Desktop",
     .mcp = {McpSupport::Json{claude_desktop_config}},
     .detect = claude_desktop_detect},
    {.id = "pi",
     .name = "pi",
     .mcp = {McpSupport::Json{pi_config}},
     .detect = pi_detect,
     .skills_dir = agents_skills_dir,
     .sign_in = pi_sign_in},
    {.id = "generic",
     .name = "Generic Agent Skills (~/.agents/skills)",
     .mcp = {McpSupport::None{}},
     .detect = always_present,
     .skills_dir = agents_skills_dir,
     .generic = true},
    {.id = "instructions",
     .name = "AGENTS.md / CLAUDE.md / GEMINI.md block",
     .mcp = {McpSupport::None{}},
     .detect = never_present,
     .project_only = true},
});

}  // namespace

// The span views a static array, so a `Harness` pointer or an id taken from it stays valid for the
// whole run.
const std::span<const Harness> HARNESSES{kHarnesses};

// The comparison is exact, case included: "Codex" finds nothing. An unknown id gives null, which
// the caller has to test.
const Harness* harness_by_id(std::string_view id) {
    for (const auto& harness : HARNESSES) {
        if (harness.id == id) return &harness;
    }
    return nullptr;
}

}  // namespace corvu
