// The setup command end to end: a temporary home, project and configuration
// folder, harness folders made per test, and PATH holding only a folder of
// fake programs.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <fstream>
#include <string>

#include "protocol/json_value.hpp"
#include "tests/e2e/e2e_util.hpp"
#include "tests/support/not_a_file.hpp"

namespace {

namespace fs = std::filesystem;
using tessarin::protocol::JsonValue;
using tessarin_e2e::shell_quoted;
using tessarin_e2e::slurp;

/// The home is the sandbox's root; the project is "proj" in it.
struct SetupBox {
    // Must stay the first member: home, project and bin are initialised from box.root, and members
    // are initialised in the order they are declared.
    tessarin_e2e::Sandbox box;
    fs::path home = box.root;
    fs::path project = box.root / "proj";
    fs::path bin = box.root / "bin";

    // Makes only the project and the bin folder. bin stays empty, so the program finds no other
    // command on its PATH, and box.config is left unmade so that a test can check that a run did
    // not create it.
    SetupBox() {
        fs::create_directories(project);
        fs::create_directories(bin);
    }

    // Takes a path relative to the home. An empty folder such as `.codex` is enough for setup to
    // count that harness as detected, which is how the tests choose the marked entries.
    void folder(const std::string& relative) const { fs::create_directories(home / relative); }
    void file(const fs::path& path, const std::string& text) const {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    /// Runs the program in the project folder; stdin is `input` or /dev/null.
    tessarin_e2e::Result run(const std::string& args, const std::string& env = "",
                             const std::optional<std::string>& input = {}) const {
        // These files lie in the home itself and are reused by the next run in the same box, so
        // setup_tree has to skip them by name.
        const auto in = box.root / "in", out = box.root / "out", err = box.root / "err";
        if (input) std::ofstream(in, std::ios::binary) << *input;
        // `env -i` drops the caller's variables, so harnesses and settings of the machine running
        // the tests cannot leak in. `env` is pasted after the defaults, and the later assignment
        // wins: `TESSARIN_API_URL=not-a-url` replaces the address set before it. `env` and `args`
        // go in unquoted, so a caller must quote any path inside them. The `cd` matters for
        // `--project`, whose files are looked up in the working folder.
        const std::string cmd =
            "cd " + shell_quoted(project.string()) + " && env -i PATH=" + shell_quoted(bin.string()) +
            " HOME=" + shell_quoted(home.string()) + " TESSARIN_CONFIG_DIR=" + shell_quoted(box.config.string()) +
            " TESSARIN_API_URL=https://api.setup.example TESSARIN_UPDATE=off LANG=C.UTF-8 " + env + " " +
            shell_quoted(TESSARIN_BIN) + " " + args + " <" + shell_quoted(input ? in.string() : "/dev/null") + " >" +
            shell_quoted(out.string()) + " 2>" + shell_quoted(err.string());
        // The limit is read from the box at each call, so a test can change `box.time_limit`
        // before running; a run cut off by it is seen in `timed_out`.
        return tessarin_e2e::run_command(cmd, out, err, box.time_limit);
    }

    /// Runs the program with stdin and stderr on a pseudo-terminal that is
    /// fed `input`; `out` is the program's stdout, `err` what the terminal
    /// showed (the echoed input, the prompt, the notices and errors).
    tessarin_e2e::Result run_at_terminal(const std::string& args, const std::string& input) const {
        const auto in = box.root / "in", out = box.root / "out", err = box.root / "err", code = box.root / "rc";
        const auto script = box.root / "prompt.sh";
        std::ofstream(in, std::ios::binary) << input;
        // The command goes into a script file so that its quoting does not have to survive a
        // second shell inside `script -c`. Only stdout is redirected in it, which leaves stdin and
        // stderr on the pseudo-terminal. The last line saves the program's exit code to a file.
        std::ofstream(script)
            << "cd " << shell_quoted(project.string()) << " && env -i PATH=" << shell_quoted(bin.string())
            << " HOME=" << shell_quoted(home.string()) << " TESSARIN_CONFIG_DIR=" << shell_quoted(box.config.string())
            << " TESSARIN_API_URL=https://api.setup.example TESSARIN_UPDATE=off TERM=dumb LANG=C.UTF-8 "
            << shell_quoted(TESSARIN_BIN) << " " << args << " >" << shell_quoted(out.string()) << "\necho $? > "
            << shell_quoted(code.string()) << "\n";
        // `script` runs the command on a new pseudo-terminal, passes it the input file as typed
        // keys and copies what the terminal shows to its own stdout, which becomes `err`. Its
        // typescript goes to /dev/null because that copy is not needed.
        const std::string cmd = "script -qec " + shell_quoted("sh " + script.string()) + " /dev/null <" +
                                shell_quoted(in.string()) + " >" + shell_quoted(err.string());
        std::system(cmd.c_str());
        tessarin_e2e::Result r;
        // The leading zero keeps std::stoi from throwing on empty text: "0" + "2\n" is read as 2,
        // and "0" alone as 0.
        r.code = std::stoi("0" + slurp(code));
        r.out = slurp(out);
        r.err = slurp(err);
        // The terminal turns line feeds into CR LF.
        for (std::size_t at; (at = r.err.find("\r\n")) != std::string::npos;) r.err.erase(at, 1);
        return r;
    }
};

// Counts line feeds, so a last line without one is not counted.
std::size_t line_count(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

// The `.claude` folder is what turns the claude-code row to `yes`; generic says `yes` with no
// folder made for it.
TEST(SetupList, UserScopeTable) {
    SetupBox site;
    site.folder(".claude");
    const auto r = site.run("setup --list");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The whole table is compared, so row order and column widths are fixed too. A column is its
    // widest cell plus two spaces: `~/.config/opencode/skills/tessarin` has 34 characters, so the
    // MCP column starts 36 characters after the SKILL column.
    EXPECT_EQ(r.out,
              "ID              DETECTED  SKILL                               MCP\n"
              "claude-code     yes       ~/.claude/skills/tessarin           claude mcp add --scope user\n"
              "codex           no        ~/.agents/skills/tessarin           ~/.codex/config.toml\n"
              "gemini-cli      no        ~/.gemini/skills/tessarin           ~/.gemini/settings.json\n"
              "cursor          no        ~/.cursor/skills/tessarin           ~/.cursor/mcp.json\n"
              "opencode        no        ~/.config/opencode/skills/tessarin  ~/.config/opencode/opencode.json\n"
              "copilot         no        ~/.copilot/skills/tessarin          ~/.copilot/mcp-config.json\n"
              "windsurf        no        -                                   ~/.config/devin/mcp_config.json\n"
              "claude-desktop  no        -                                   Customize > Connectors > Add custom "
              "connector\n"
              "pi              no        ~/.agents/skills/tessarin           ~/.pi/agent/mcp.json\n"
              "generic         yes       ~/.agents/skills/tessarin           -\n"
              "instructions    no        -                                   -\n");
    // Options that choose harnesses change nothing in the listing.
    EXPECT_EQ(site.run("setup --list --agent codex --all --uninstall").out, r.out);
    // Nothing was written.
    EXPECT_FALSE(fs::exists(site.box.config));
    EXPECT_FALSE(fs::exists(site.home / ".agents"));
}

// The skill path here has 42 characters and overruns the usual 36-wide column. Its MCP cell
// follows after two spaces, while the other rows keep their places instead of the whole column
// growing.
TEST(SetupList, ALongSkillPathPushesOnlyItsOwnMcpCell) {
    SetupBox site;
    const auto r =
        site.run("setup --list", "XDG_CONFIG_HOME=" + shell_quoted((site.home / "long-config-dir").string()));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("\nopencode        no        ~/long-config-dir/opencode/skills/tessarin  "
                         "~/long-config-dir/opencode/opencode.json\n"),
              std::string::npos)
        << r.out;
    // 25 characters of path and 11 spaces still make 36, the same as in the table without a long
    // path.
    EXPECT_NE(r.out.find("\ncodex           no        ~/.agents/skills/tessarin           ~/.codex/config.toml\n"),
              std::string::npos)
        << r.out;
}

TEST(SetupList, ProjectScopeShowsTheInstructionFile) {
    SetupBox site;
    auto r = site.run("setup --list --project");
    ASSERT_EQ(r.code, 0) << r.err;
    // One header line and eleven harness rows.
    EXPECT_EQ(line_count(r.out), 12u);
    EXPECT_NE(r.out.find("\nclaude-code     no        .claude/skills/tessarin             .mcp.json\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\nclaude-desktop  no        -                                   -\n"), std::string::npos);
    EXPECT_NE(r.out.find("\ninstructions    no        AGENTS.md                           -\n"), std::string::npos);
    // An existing CLAUDE.md in the project takes the place of AGENTS.md as the file to be changed;
    // the row still says `no` for detected.
    site.file(site.project / "CLAUDE.md", "# mine\n");
    r = site.run("setup --list --project");
    EXPECT_NE(r.out.find("\ninstructions    no        CLAUDE.md                           -\n"), std::string::npos);
}

TEST(SetupList, JsonInBothScopes) {
    SetupBox site;
    for (const bool project : {false, true}) {
        const auto r = site.run(std::string("--json setup --list") + (project ? " --project" : ""));
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(line_count(r.out), 1u) << "compact when stdout is no terminal";
        const auto doc = JsonValue::parse(r.out);
        EXPECT_EQ(doc["scope"], project ? "project" : "user");
        ASSERT_EQ(doc["harnesses"].size(), 11u);
        // Indexes follow the table's row order from zero, so adding or moving a harness shifts 6,
        // 9 and 10 here and the numbers in the prompt tests.
        const auto& windsurf = doc["harnesses"][6];
        EXPECT_EQ(windsurf["id"], "windsurf");
        EXPECT_TRUE(windsurf["skill"].is_null());
        const auto& generic = doc["harnesses"][9];
        // Comparing the dumped text fixes the order of the keys as well as their values, and shows
        // that a harness without MCP gets an empty list and not null.
        EXPECT_EQ(generic.dump(),
                  std::string(R"j({"id":"generic","name":"Generic Agent Skills (~/.agents/skills)",)j") +
                      R"("detected":true,"skill":")" +
                      (project ? ".agents/skills/tessarin" : "~/.agents/skills/tessarin") + R"(","mcp":[]})");
        const auto& instructions = doc["harnesses"][10];
        // A default JsonValue is null, the JSON form of the `-` that the user-scope table shows
        // for this row.
        EXPECT_EQ(instructions["skill"], project ? JsonValue("AGENTS.md") : JsonValue());
    }
}

TEST(SetupList, WithoutAValidAddressTheListingGoesOn) {
    SetupBox site;
    // This folder makes claude-desktop detected, and its MCP cell names the config file instead of
    // the menu path seen in the user-scope table.
    site.folder(".config/Claude");
    const auto r = site.run("setup --list", "TESSARIN_API_URL=not-a-url");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("\nclaude-desktop  yes       -                                   "
                         "~/.config/Claude/claude_desktop_config.json\n"),
              std::string::npos)
        << r.out;
}

TEST(SetupPrompt, WrongAnswersEndTheCommandAndQuietKeepsTheQuestion) {
    SetupBox site;
    // Makes Codex, entry 2, the detected one, so each case below can expect it to be marked.
    site.folder(".codex");
    struct Case {
        std::string args;
        std::string input;
        int code;
        std::string error;
    };
    // A sign makes `-1` no number, and the gap in `1,,2` is an empty entry, which is reported as
    // such. 0 is a number but the list starts at 1. These are usage errors with code 2; input that
    // ends without an answer cancels with code 1.
    const std::vector<Case> cases = {
        {"setup", "-1\n", 2, "error: `-1` is not a number\n"},
        {"-q setup", "1,,2\n", 2, "error: `` is not a number\n"},
        {"setup --uninstall", "0\n", 2, "error: 0 is not in the list\n"},
        {"setup", "", 1, "error: cancelled\n"},
    };
    for (const auto& c : cases) {
        const auto r = site.run_at_terminal(c.args, c.input);
        EXPECT_EQ(r.code, c.code) << c.args << " " << c.input << r.err;
        // Only the end is compared, because the terminal's text also holds the list, the question
        // and the echoed answer before the error.
        EXPECT_TRUE(r.err.ends_with(c.error)) << r.err;
        EXPECT_EQ(r.out, "");
        const bool uninstall = c.args.find("--uninstall") != std::string::npos;
        EXPECT_NE(r.err.find(uninstall ? "Remove from:\n" : "Install into:\n"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("  2. [x] Codex\n"), std::string::npos) << r.err;
        // For an install only detected harnesses start out marked; for an uninstall Claude Code is
        // marked although it is not detected.
        EXPECT_NE(
            r.err.find(uninstall ? "  1. [x] Claude Code  (not detected)\n" : "  1. [ ] Claude Code  (not detected)\n"),
            std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("Numbers separated by commas, `a` for all, Enter to keep the marked ones:\n"),
                  std::string::npos);
        // The notice of a plan-only run must not follow a failed answer.
        EXPECT_EQ(r.err.find("nothing was changed"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(site.home / ".agents"));
}

/// Every file under the home with its bytes (folders left out), leaving out
/// the run's own files: its streams and the lock files of the configuration
/// folder.
std::map<std::string, std::string> setup_tree(const SetupBox& site) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(site.home)) {
        // Keys are relative with forward slashes, so they do not depend on where the sandbox lies,
        // and two maps are equal only when both the names and the bytes agree.
        const auto relative = fs::relative(entry.path(), site.home).generic_string();
        if (relative == "in" || relative == "out" || relative == "err" || relative == "rc" || relative == "prompt.sh" ||
            relative.starts_with("cfg"))
            continue;
        // An empty folder left behind is not seen by a comparison of two trees; a test that cares
        // about one has to check it with fs::exists.
        if (!entry.is_directory()) files[relative] = slurp(entry.path());
    }
    return files;
}

TEST(SetupRun, AScriptOnlyShowsThePlan) {
    SetupBox site;
    site.folder(".codex");
    const auto before = setup_tree(site);
    auto r = site.run("setup");
    EXPECT_EQ(r.code, 0) << r.err;
    // With stdin not a terminal and no `--yes`, setup asks nothing and applies nothing, yet ends
    // with 0.
    EXPECT_EQ(r.err, "nothing was changed: re-run with --yes to apply this plan\ndry run: nothing was written\n");
    EXPECT_NE(r.out.find("would create   codex  skill         ~/.agents/skills/tessarin\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("would create   codex  mcp           ~/.codex/config.toml -> https://api.setup.example/mcp"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(setup_tree(site), before);
    // Checked apart from the tree, which would miss an empty `.agents` folder.
    EXPECT_FALSE(fs::exists(site.home / ".agents"));

    // `-q` silences both notices on stderr, while the plan on stdout stays, being the command's
    // result.
    r = site.run("-q setup");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_NE(r.out.find("would create"), std::string::npos);
}

TEST(SetupRun, YesWithNothingDetectedInstallsTheGenericSkill) {
    SetupBox site;
    const auto r = site.run("setup --yes");
    ASSERT_EQ(r.code, 0) << r.err;
    // Only a skill row: generic has no MCP part, which is also why no restart notice is expected
    // on stderr.
    EXPECT_EQ(r.out, "created    generic  skill         ~/.agents/skills/tessarin\n");
    EXPECT_EQ(r.err, "");
    const auto skill = slurp(site.home / ".agents/skills/tessarin/SKILL.md");
    EXPECT_NE(skill.find("  generated-by: tessarin "), std::string::npos);
    EXPECT_TRUE(fs::exists(site.home / ".agents/skills/tessarin/references/syntax.md"));
}

TEST(SetupRun, AnInstallAndItsUninstallLeaveEveryFileAsItWas) {
    SetupBox site;
    // The comment and the uneven spacing are there on purpose: rewriting the file through a plain
    // JSON parser and printer would lose them, and the final comparison would fail.
    site.file(site.home / ".cursor/mcp.json",
              "{\n  // mine\n  \"mcpServers\": {\"other\": {\"url\": \"https://o.test\"}}\n}\n");
    site.file(site.home / ".codex/config.toml", "# codex\nmodel = \"m\"\n");
    // A folder without a settings file: whatever files the install creates in it must be deleted
    // again by the uninstall, not just emptied.
    site.folder(".gemini");
    // Taken after the harness files are made and before the install, so it is the state the
    // uninstall has to restore.
    const auto before = setup_tree(site);

    auto r = site.run("setup --yes");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "restart running agents to load the MCP server\n");
    EXPECT_NE(slurp(site.home / ".cursor/mcp.json").find("tessarin"), std::string::npos);
    EXPECT_NE(slurp(site.home / ".codex/config.toml").find("[mcp_servers.tessarin]"), std::string::npos);

    r = site.run("setup --uninstall --yes");
    ASSERT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.find("absent"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("removed"), std::string::npos) << r.out;
    EXPECT_EQ(setup_tree(site), before);
}

TEST(SetupRun, AHarnessFileThatIsNoFileFailsItsRowWithoutWaitingOnIt) {
    for (const auto& c : tessarin::testing_support::NOT_A_FILE) {
        SCOPED_TRACE(c.name);
        SetupBox site;
        // A read that blocks on such an entry would otherwise hold up the test; with the limit it
        // ends as `timed_out` and fails the check below.
        site.box.time_limit = std::chrono::seconds(20);
        const fs::path file = site.home / ".cursor/mcp.json";
        ASSERT_TRUE(tessarin::testing_support::put_not_a_file(file, c.kind));
        // The plan alone, the install and the uninstall each have to read the file, so all three
        // must fail with 1 and name it. `--no-skill` leaves the MCP file as the only thing to work
        // on.
        for (const char* args : {"setup --agent cursor --no-skill", "setup --agent cursor --no-skill --yes",
                                 "setup --uninstall --agent cursor --no-skill --yes"}) {
            const auto r = site.run(args);
            EXPECT_FALSE(r.timed_out) << args;
            EXPECT_EQ(r.code, 1) << args << r.out << r.err;
            EXPECT_NE(r.out.find("cannot read " + file.string() + ": " +
                                 std::string(tessarin::testing_support::refusal_text(c.kind))),
                      std::string::npos)
                << args << r.out;
        }
    }
}

TEST(SetupRun, TheProjectsClaudeMdGetsTheBlock) {
    SetupBox site;
    site.file(site.project / "CLAUDE.md", "# Project\n");
    const auto r = site.run("setup --project --agent instructions --yes");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "updated    instructions  instructions  CLAUDE.md\n");
    const auto text = slurp(site.project / "CLAUDE.md");
    // The project's own text stays first, with one blank line between it and the added block.
    EXPECT_TRUE(text.starts_with("# Project\n\n")) << text;
    EXPECT_NE(text.find("## Tessarin"), std::string::npos);
    EXPECT_FALSE(fs::exists(site.project / "AGENTS.md"));
}

TEST(SetupRun, ARefusedRowEndsWithOneInTextAndJson) {
    SetupBox site;
    site.file(site.home / ".cursor/mcp.json", "{ not json");
    auto r = site.run("setup --agent cursor --no-skill --yes");
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.out.find("refused    cursor  mcp"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("the file is not valid JSON"), std::string::npos) << r.out;
    r = site.run("--json setup --agent cursor --no-skill --yes");
    EXPECT_EQ(r.code, 1) << r.err;
    const auto doc = JsonValue::parse(r.out);
    // `--no-skill` leaves only the MCP row, so index 0 is the refused one.
    ASSERT_EQ(doc["results"].size(), 1u);
    EXPECT_EQ(doc["results"][0]["status"], "refused");
    // Neither of the two runs may touch a file it could not parse.
    EXPECT_EQ(slurp(site.home / ".cursor/mcp.json"), "{ not json");
}

TEST(SetupRun, JsonOnStdoutAndTheRestartNoticeOnStderr) {
    SetupBox site;
    const auto r = site.run("--json setup --agent gemini-cli --yes");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "restart running agents to load the MCP server\n");
    // The notice goes to stderr so that stdout remains a single line that parses as JSON.
    EXPECT_EQ(line_count(r.out), 1u);
    const auto doc = JsonValue::parse(r.out);
    EXPECT_EQ(doc["scope"], "user");
    EXPECT_EQ(doc["dry_run"], false);
    EXPECT_EQ(doc["uninstall"], false);
    // The skill row comes first and the MCP row second, hence index 1 below.
    ASSERT_EQ(doc["results"].size(), 2u);
    EXPECT_EQ(doc["results"][1]["kind"], "mcp");
    EXPECT_EQ(doc["results"][1]["status"], "created");
    EXPECT_EQ(doc["results"][1]["url"], "https://api.setup.example/mcp");
}

TEST(SetupRun, ThePromptsAnswerChoosesWhatIsInstalled) {
    SetupBox site;
    // Blanks around an entry are ignored, `+2` counts as 2, and the repeated 2 must choose Codex
    // once, so the output has one skill row and one MCP row.
    const auto r = site.run_at_terminal("setup", " +2 , 2 \n");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("  2. [ ] Codex  (not detected)\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.out,
              "created    codex  skill         ~/.agents/skills/tessarin\n"
              "created    codex  mcp           ~/.codex/config.toml -> https://api.setup.example/mcp\n"
              "           sign in: codex mcp login tessarin\n");
    EXPECT_NE(r.err.find("restart running agents to load the MCP server\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(site.home / ".agents/skills/tessarin/SKILL.md.bak"));
}

TEST(SetupRun, RefreshRewritesOnlyTheSkillsItGenerated) {
    SetupBox site;
    // The `generated-by` line marks this skill as one the program wrote, so it may be replaced;
    // the `.agents` skill below has no such line and must stay.
    site.file(site.home / ".claude/skills/tessarin/SKILL.md",
              "---\nmetadata:\n  generated-by: tessarin 0.0.1\n---\nold\n");
    site.file(site.home / ".agents/skills/tessarin/SKILL.md", "my own skill\n");
    site.file(site.home / ".codex/config.toml", "model = \"m\"\n");
    // The bad address does no harm because a refresh leaves MCP entries alone. It also writes
    // without `--yes`, although stdin is not a terminal.
    const auto r = site.run("setup --refresh", "TESSARIN_API_URL=not-a-url");
    ASSERT_EQ(r.code, 0) << r.err;
    // Holds the program's version as fixed text, so it has to change together with that version.
    EXPECT_NE(slurp(site.home / ".claude/skills/tessarin/SKILL.md").find("generated-by: tessarin 0.1.1"),
              std::string::npos);
    EXPECT_EQ(slurp(site.home / ".agents/skills/tessarin/SKILL.md"), "my own skill\n");
    EXPECT_EQ(slurp(site.home / ".codex/config.toml"), "model = \"m\"\n");
    EXPECT_EQ(r.out.find("absent"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("mcp"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
}

TEST(SetupRun, UsageErrorsOfTheChoice) {
    SetupBox site;
    // In user scope this harness has no file to write to, so choosing it without `--project` is a
    // usage error, even with `--yes`.
    auto r = site.run("setup --agent instructions --yes");
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "error: `instructions` needs --project\n");
    // Names are matched by exact case: `codex` would be accepted, `Codex` is not.
    r = site.run("setup --agent Codex");
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.starts_with("error: unknown agent `Codex`: expected one of claude-code, codex, ")) << r.err;
    EXPECT_TRUE(setup_tree(site).empty());
    // setup_tree leaves out the configuration folder, so it needs a check of its own.
    EXPECT_FALSE(fs::exists(site.box.config));
}

}  // namespace
