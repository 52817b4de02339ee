/*
 * Runs install_into_harnesses on real files in a scratch folder and compares the rows it returns,
 * the bytes left on disk and the log of a stand-alone shell script that plays claude. ApplyMachine
 * lays out the folders, its context() and payload() describe the machine and the thing to install,
 * and run() joins them into one call. apply_tree and apply_summary flatten disk and rows into
 * values that compare with a single check. A test writes the user's files first, then runs, then
 * compares. The table tests build a new machine per case and share no state, while the first test
 * leads one machine through a sequence in which each step needs the disk the last one left.
 */
#include "corvu/install_apply.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "corvu/backup.hpp"
#include "platform/file_lock.hpp"
#include "protocol/json_value.hpp"
#include "tests/corvu/scratch_folder.hpp"

namespace corvu {
namespace {

namespace fs = std::filesystem;
using tessarin::platform::FakeEnvironment;

// The default server address of a payload, also built into the expected log lines, targets and
// snippets. One case below spells the same address out inside a JSON text, so a change here has to
// be made there too.
constexpr const char* kApplyUrl = "https://api.example/mcp";

using testing::read_bytes;
using testing::write_bytes;

// Every file below `folder` with its bytes, the lock files left out.
std::map<std::string, std::string> apply_tree(const fs::path& folder, const fs::path& skip) {
    // A map sorts by relative path, so two snapshots compare equal whatever order the directory
    // iterator gives.
    std::map<std::string, std::string> files;
    // The iterator's constructor throws on a folder that does not exist; an absent folder counts
    // as an empty tree instead.
    if (!fs::exists(folder)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // This is a plain text prefix, not a path comparison: with skip "root/config" it drops
        // "root/config/locks/x" and would also drop "root/config.toml". An empty skip would drop
        // every entry.
        if (entry.path().string().starts_with(skip.string())) continue;
        // Folders are not recorded, so a leftover empty folder does not show in a comparison;
        // tests that care ask fs::exists for it.
        if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = read_bytes(entry.path());
    }
    return files;
}

/// A home, a project and a configuration folder in one scratch folder, with a
/// `claude` program on PATH that logs its arguments and keeps the claude
/// JSON file as the real one would.
struct ApplyMachine {
    // Declared first because members are initialised in declaration order: root needs the scratch
    // path, and the folders below need root.
    testing::ScratchFolder scratch;
    fs::path root = scratch.path();
    fs::path home = root / "home";
    fs::path project = root / "proj";
    fs::path bin = root / "bin";
    // Nothing creates this file in advance. The script's ">>" makes it on the first call, so its
    // absence proves that claude was never run.
    fs::path log = root / "claude.log";

    ApplyMachine() {
        fs::create_directories(home);
        fs::create_directories(project);
        fs::create_directories(bin);
    }

    // Writes the script that plays claude. It first logs "$*", one line per call, then acts on the
    // second argument. For "mcp add --transport http --scope user tessarin URL", $2 is "add", $7
    // the name and $8 the address, so the JSON it prints depends on that exact argument order.
    // Both branches replace the whole claude JSON file, so other content in it would not last.
    void install_claude() const {
        const fs::path program = bin / "claude";
        write_bytes(program,
                    "#!/bin/sh\n"
                    "echo \"$*\" >> '" +
                        log.string() +
                        "'\n"
                        "case \"$2\" in\n"
                        "  add) printf '{\"mcpServers\":{\"%s\":{\"type\":\"http\",\"url\":\"%s\"}}}' "
                        "\"$7\" \"$8\" > '" +
                        (home / ".claude.json").string() +
                        "' ;;\n"
                        "  remove) printf '{\"mcpServers\":{}}' > '" +
                        (home / ".claude.json").string() + "' ;;\n" + "esac\n");
        // The script can be started only with its execute bit set, which a freshly written file
        // does not have; owner_all gives read, write and execute to the owner.
        fs::permissions(program, fs::perms::owner_all);
    }

    // PATH is the one variable set, and it names only bin. Whether install_claude() was called
    // therefore decides if this PATH leads to a claude program, whatever the developer's own
    // machine has installed.
    HarnessContext context() const {
        FakeEnvironment env;
        env.set("PATH", bin.string());
        return HarnessHomes::from_env(home, project, env);
    }

    // Builds the same payload on each call, so a test can ask payload() again for the expected
    // bytes or the lock folder. With `server` false the server stays unset and `url` is ignored.
    InstallPayload payload(bool server = true, std::string url = kApplyUrl) const {
        InstallPayload payload;
        payload.name = "tessarin";
        // The first test appends a line to a skill with this front matter and expects a refresh to
        // restore it, but expects a SKILL.md without the front matter to be treated as the user's
        // own.
        payload.skill_md = "---\nname: tessarin\nmetadata:\n  generated-by: tessarin 0.1.1\n---\n\nbody\n";
        payload.skill_files = {{"references/syntax.md", "# syntax\n"}};
        payload.rule_description = "Use Tessarin for symbolic math";
        payload.instructions = "## Tessarin\n\nUse it.\n";
        // Lies under root / "config", the one folder files() leaves out, so taking a lock does not
        // count as a change in the before and after comparisons.
        payload.locks_dir = root / "config" / "locks";
        if (server) payload.server = McpServer{McpServer::Remote{std::move(url)}};
        return payload;
    }

    // Looks the ids up in the order given and keeps that order, which matters: harnesses that
    // share a skill folder report it once, under the first of them. The ids must be known ones, as
    // the pointers are passed on unchecked.
    std::vector<InstallOutcome> run(std::vector<std::string_view> ids, InstallOptions options, bool server = true,
                                    std::string url = kApplyUrl) const {
        std::vector<const Harness*> harnesses;
        for (const auto id : ids) harnesses.push_back(harness_by_id(id));
        const auto payload_value = payload(server, std::move(url));
        return install_into_harnesses(context(), payload_value, harnesses, options);
    }

    std::map<std::string, std::string> files() const { return apply_tree(root, root / "config"); }
};

// "harness kind status" of each row, to compare runs at a glance.
std::vector<std::string> apply_summary(const std::vector<InstallOutcome>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) {
        // Indexed by the numeric value of the status, so the words must stay in the order of the
        // enum: 0 reads "created", 2 "unchanged", 8 "manual". A status added to the enum needs its
        // word at the same position.
        static constexpr const char* words[] = {"created", "updated", "unchanged", "removed", "absent",
                                                "skipped", "refused", "failed",    "manual"};
        out.push_back(std::string(row.harness) + " " + std::string(row.kind) + " " +
                      words[static_cast<int>(row.status)]);
    }
    return out;
}

// The flags are positional: (true, true) is a dry uninstall and (false, false, true) a refresh. A
// refresh also switches mcp off, so its rows are about skills alone. Options not set here keep
// their defaults, and the scope is then the user's.
InstallOptions apply_options(bool dry_run = false, bool uninstall = false, bool refresh = false) {
    InstallOptions options;
    options.dry_run = dry_run;
    options.uninstall = uninstall;
    options.refresh = refresh;
    if (refresh) options.mcp = false;
    return options;
}

// The order fixes the order of the rows, which the test reads by index. Six harnesses give eight
// rows: two each for claude-code, codex and gemini-cli, one for claude-desktop, one for pi and
// none for generic, because pi and generic use the skill folder codex has already reported.
const std::vector<std::string_view> kApplyUserHarnesses = {"claude-code",    "codex", "gemini-cli",
                                                           "claude-desktop", "pi",    "generic"};

TEST(InstallIntoHarnesses, InstallAgainDryRunUninstallAndRefresh) {
    ApplyMachine machine;
    machine.install_claude();
    // The user's own files, which must come back as they were.
    write_bytes(machine.home / ".codex" / "config.toml", "model = \"o3\"\n");
    write_bytes(machine.home / ".gemini" / "settings.json", "{\n  \"theme\": \"dark\"\n}\n");
    // Taken after the script and the user's files are written, so the dry run is measured against
    // them. The log lies under root as well and would show up as an extra file.
    const auto before = machine.files();

    // A dry run first: the statuses of the install, nothing written, nothing run.
    const auto planned = machine.run(kApplyUserHarnesses, apply_options(true));
    EXPECT_EQ(machine.files(), before);
    EXPECT_FALSE(fs::exists(machine.log));

    const auto installed = machine.run(kApplyUserHarnesses, apply_options());
    const std::vector<std::string> expected = {
        "claude-code skill created", "claude-code mcp created", "codex skill created",       "codex mcp created",
        "gemini-cli skill created",  "gemini-cli mcp created",  "claude-desktop mcp manual", "pi mcp created",
    };
    EXPECT_EQ(apply_summary(installed), expected);
    EXPECT_EQ(apply_summary(planned), expected);
    // The whole log is compared, not searched, so this also proves that claude was called exactly
    // once. The script's "$*" leaves out the program name, which is why the line starts with
    // "mcp".
    EXPECT_EQ(read_bytes(machine.log),
              std::string("mcp add --transport http --scope user tessarin ") + kApplyUrl + "\n");
    // The address is on every mcp row, including the manual one of claude-desktop, where the user
    // has to enter it.
    for (const auto& row : installed) {
        if (row.kind == "mcp") {
            EXPECT_EQ(row.url, std::optional<std::string>(kApplyUrl)) << row.harness;
        }
    }
    // Row 1 is claude-code's mcp row, whose target is the full command rather than a file. Row 2
    // is codex's skill, with the home folder shortened to "~".
    EXPECT_EQ(installed[1].target, std::string("claude mcp add --transport http --scope user tessarin ") + kApplyUrl);
    EXPECT_EQ(installed[2].target, "~/.agents/skills/tessarin");
    EXPECT_EQ(read_bytes(machine.home / ".agents" / "skills" / "tessarin" / "references" / "syntax.md"), "# syntax\n");

    // Again: nothing to do anywhere, and claude is not asked.
    const auto again = machine.run(kApplyUserHarnesses, apply_options());
    // The first run left the same name and address in the claude JSON file, so the registration is
    // found there without a call. Claude Desktop stays manual on every install, since its
    // connector is added inside the app.
    for (const auto& row : again) {
        EXPECT_EQ(row.status, row.harness == "claude-desktop" ? InstallStatus::Manual : InstallStatus::Unchanged)
            << row.harness << " " << row.kind;
    }
    const std::string log = read_bytes(machine.log);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;

    // The user changes gemini's file after the install: its backup no longer
    // matches, so it stays and the row says so.
    const fs::path gemini = machine.home / ".gemini" / "settings.json";
    std::string changed = read_bytes(gemini);
    // The 7 is the length of "theme" with its two quotes. The new "editor" line goes in front of
    // it, so our server entry stays in place while the file no longer equals what the install
    // wrote.
    changed.replace(changed.find("\"theme\""), 7, "\"editor\": \"vi\",\n  \"theme\"");
    write_bytes(gemini, changed);

    // A refresh rewrites only our skills: a foreign one and a missing one are absent.
    write_bytes(machine.home / ".claude" / "skills" / "tessarin" / "SKILL.md", "my own skill\n");
    // Takes away gemini-cli's own skill copy, which makes its skill row absent in the refresh here
    // and again in the uninstall below.
    fs::remove_all(machine.home / ".gemini" / "skills");
    const fs::path ours = machine.home / ".agents" / "skills" / "tessarin" / "SKILL.md";
    write_bytes(ours, read_bytes(ours) + "edited\n");
    const auto refreshed = machine.run(kApplyUserHarnesses, apply_options(false, false, true));
    // Only three rows: mcp is off, and pi and generic share the codex skill folder. The edited
    // shared copy is updated, while the foreign and the missing one are neither written nor
    // created.
    EXPECT_EQ(apply_summary(refreshed),
              (std::vector<std::string>{"claude-code skill absent", "codex skill updated", "gemini-cli skill absent"}));
    EXPECT_EQ(read_bytes(ours), machine.payload().skill_md);
    EXPECT_EQ(read_bytes(machine.home / ".claude" / "skills" / "tessarin" / "SKILL.md"), "my own skill\n");

    // A dry uninstall plans the same rows and leaves every file and backup alone.
    const auto installed_files = machine.files();
    const std::string log_before = read_bytes(machine.log);
    const auto would_remove = machine.run(kApplyUserHarnesses, apply_options(true, true));
    EXPECT_EQ(machine.files(), installed_files);
    EXPECT_EQ(read_bytes(machine.log), log_before);

    const auto removed = machine.run(kApplyUserHarnesses, apply_options(false, true));
    EXPECT_EQ(apply_summary(would_remove), apply_summary(removed));
    // The planned rows carry no notes at all, although the real uninstall adds a kept backup to
    // row 5; only kind and status are the same in both runs.
    for (const auto& row : would_remove) EXPECT_EQ(row.notes, std::vector<InstallNote>()) << row.harness;
    // Each status follows from an earlier step: claude-code's skill is skipped because its text
    // was replaced by the user's, gemini-cli's is absent because it was deleted, and
    // claude-desktop is absent because no entry was ever written to its file.
    EXPECT_EQ(apply_summary(removed), (std::vector<std::string>{
                                          "claude-code skill skipped",
                                          "claude-code mcp removed",
                                          "codex skill removed",
                                          "codex mcp removed",
                                          "gemini-cli skill absent",
                                          "gemini-cli mcp removed",
                                          "claude-desktop mcp absent",
                                          "pi mcp removed",
                                      }));
    for (const auto& row : removed) EXPECT_EQ(row.url, std::nullopt);
    // Row 5 is gemini-cli's mcp row. Its backup lacks the "editor" line added after the install,
    // so restoring it would lose that line; the file is kept and the backup named.
    EXPECT_EQ(removed[5].notes, (std::vector<InstallNote>{{InstallNote::BackupKept{"settings.json.bak"}}}));
    // Nobody touched codex's file after the install, so it returns byte for byte and its backup
    // goes. Below, the shared skills folder and pi's file, both made by the install, must be gone
    // rather than left empty.
    EXPECT_EQ(read_bytes(machine.home / ".codex" / "config.toml"), "model = \"o3\"\n");
    EXPECT_FALSE(fs::exists(machine.home / ".codex" / "config.toml.bak"));
    EXPECT_FALSE(fs::exists(machine.home / ".agents" / "skills"));
    EXPECT_FALSE(fs::exists(machine.home / ".pi" / "agent" / "mcp.json"));
    EXPECT_TRUE(read_bytes(machine.log).ends_with("mcp remove --scope user tessarin\n"));
}

TEST(InstallIntoHarnesses, WhatTheUserWroteSurvivesEveryRoad) {
    // Files of the user's that hold an entry of our name, which setup cannot
    // tell from one of its own: after each road the text is whole in the
    // file or in its backup.
    struct Case {
        const char* name;
        std::string_view harness;
        fs::path relative;                  // below the home folder, or the project for "instructions"
        std::string text;                   // the file before the run
        std::optional<std::string> backup;  // a backup already there
        bool install;                       // install first, then uninstall; else uninstall alone
    };
    // The first five cases install and then uninstall; the last two only uninstall. Only the last
    // one starts with a backup, and its text differs from the file, so the two versions can be
    // told apart.
    const std::vector<Case> cases = {
        {"gemini's file holding only our name", "gemini-cli", ".gemini/settings.json",
         R"({"mcpServers": {"tessarin": {"url": "https://mine.example/mcp", "headers": {"Authorization": "Bearer x"}}}})",
         std::nullopt, true},
        {"codex's file holding only our table", "codex", ".codex/config.toml",
         "[mcp_servers.tessarin]\ncommand = \"mine\"\nargs = [\"serve\"]\n\n[mcp_servers.tessarin.env]\nTOKEN = "
         "\"x\"\n",
         std::nullopt, true},
        {"an instruction file holding only a block written by hand", "instructions", "AGENTS.md",
         "<!-- tessarin:start -->\nmy own words\n<!-- tessarin:end -->\n", std::nullopt, true},
        {"claude desktop's file holding only our name", "claude-desktop", ".config/Claude/claude_desktop_config.json",
         R"({"mcpServers":{"tessarin":{"command":"mine"}}})", std::nullopt, true},
        {"claude desktop's file with another server", "claude-desktop", ".config/Claude/claude_desktop_config.json",
         R"({"mcpServers":{"tessarin":{"command":"mine"},"other":{"command":"x"}}})", std::nullopt, true},
        {"an uninstall that rewrites a file without a backup", "gemini-cli", ".gemini/settings.json",
         R"({"theme": "dark", "mcpServers": {"tessarin": {"url": "https://mine.example/mcp"}}})", std::nullopt, false},
        {"a backup holding only our name, unlike the file", "gemini-cli", ".gemini/settings.json",
         R"({"theme": "dark", "mcpServers": {"tessarin": {"url": "https://api.example/mcp"}}})",
         R"({"mcpServers": {"tessarin": {"url": "https://mine.example/mcp"}}})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ApplyMachine machine;
        InstallOptions options = apply_options();
        // With skills off each of these harnesses yields exactly one row, which is what the size
        // checks and the index 0 below rely on.
        options.skill = false;
        // The instructions harness is passed over in the user scope, so its case would give no row
        // without this. The scope and the base folder chosen next must agree.
        if (c.harness == "instructions") options.scope = Scope::Project;
        const fs::path file = (c.harness == "instructions" ? machine.project : machine.home) / c.relative;
        write_bytes(file, c.text);
        if (c.backup) write_bytes(backup_path(file), *c.backup);
        // The text that must survive is the older one. In the last case the file names api.example
        // and the backup mine.example, so it is the backup's bytes that may not be lost.
        const std::string& theirs = c.backup ? *c.backup : c.text;
        // Reads the disk anew when called, so it sees the state after the uninstall. The bytes
        // must match in full; a file that merely keeps the entry's values is not enough.
        const auto survives = [&] {
            return (fs::exists(file) && read_bytes(file) == theirs) ||
                   (fs::exists(backup_path(file)) && read_bytes(backup_path(file)) == theirs);
        };
        if (c.install) {
            const auto installed = machine.run({c.harness}, options);
            ASSERT_EQ(installed.size(), 1u);
            // The status is not fixed further, because it differs by case: claude-desktop reports
            // manual even when its file was edited. What counts is that the original text is in
            // the backup before the uninstall starts.
            EXPECT_NE(installed[0].status, InstallStatus::Failed);
            ASSERT_TRUE(fs::exists(backup_path(file)));
            EXPECT_EQ(read_bytes(backup_path(file)), c.text);
        }
        // The same options are reused, so the uninstall keeps the scope and the skill setting of
        // the install.
        options.uninstall = true;
        const auto removed = machine.run({c.harness}, options);
        ASSERT_EQ(removed.size(), 1u);
        EXPECT_TRUE(survives());
        // A backup that stays is named in the row that removed our entry.
        if (removed[0].status == InstallStatus::Removed) {
            // The disk decides which note is expected: a backup still there must be named by its
            // file name alone, such as "settings.json.bak", and without one the notes must be
            // empty.
            const bool kept = fs::exists(backup_path(file));
            EXPECT_EQ(removed[0].notes,
                      kept ? std::vector<InstallNote>{{InstallNote::BackupKept{backup_path(file).filename().string()}}}
                           : std::vector<InstallNote>{});
        }
    }
}

TEST(InstallIntoHarnesses, AFileMarkedReadOnlyIsKeptOnEveryRoad) {
    struct Case {
        const char* name;
        std::string_view harness;
        fs::path relative;  // below the home folder, or the project for "instructions"
        std::string text;
        bool uninstall;
    };
    // Covers both ways a file can change: being rewritten, and being left with nothing of its own,
    // where an uninstall might delete it. On POSIX, deleting or renaming over a file needs write
    // permission on the folder only, so mode 0444 does not by itself prevent either.
    const std::vector<Case> cases = {
        {"an install that rewrites it", "gemini-cli", ".gemini/settings.json", R"({"theme": "dark"})", false},
        {"an uninstall that rewrites it", "gemini-cli", ".gemini/settings.json",
         R"({"theme": "dark", "mcpServers": {"tessarin": {"url": "u"}}})", true},
        {"an uninstall that empties a JSON file", "gemini-cli", ".gemini/settings.json",
         R"({"mcpServers": {"tessarin": {"url": "u"}}})", true},
        {"an uninstall that empties a TOML file", "codex", ".codex/config.toml",
         "[mcp_servers.tessarin]\nurl = \"u\"\n", true},
        {"an uninstall that empties an instruction file", "instructions", "AGENTS.md",
         "<!-- tessarin:start -->\nx\n<!-- tessarin:end -->\n", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ApplyMachine machine;
        InstallOptions options = apply_options(false, c.uninstall);
        options.skill = false;
        if (c.harness == "instructions") options.scope = Scope::Project;
        const fs::path file = (c.harness == "instructions" ? machine.project : machine.home) / c.relative;
        write_bytes(file, c.text);
        // Set after the text is written, as the test could not normally write the file afterwards.
        fs::permissions(file, fs::perms(0444));
        const auto rows = machine.run({c.harness}, options);
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].status, InstallStatus::Failed);
        ASSERT_TRUE(fs::exists(file));
        EXPECT_EQ(read_bytes(file), c.text);
        // The mode is checked as well as the bytes, because a file replaced by a new one with the
        // same text could come back writable.
        EXPECT_EQ(fs::status(file).permissions(), fs::perms(0444));
    }
}

TEST(InstallIntoHarnesses, EdgeCases) {
    struct EdgeCase {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture; they reach files
        // through the machine passed in and use the namespace constant for the address.
        void (*prepare)(const ApplyMachine& machine);
        std::vector<std::string_view> harnesses;
        InstallOptions options;
        // "harness kind status" per row.
        std::vector<std::string> rows;
        void (*check)(const ApplyMachine& machine, const std::vector<InstallOutcome>& rows);
    };
    const auto no_check = [](const ApplyMachine&, const std::vector<InstallOutcome>&) {};
    const auto nothing = [](const ApplyMachine&) {};
    InstallOptions skills_only = apply_options();
    skills_only.mcp = false;
    // The first three cases pin down sharing and repeats. Codex, pi and generic use one skill
    // folder, and the first in the given order gets the row; a harness named twice is handled
    // once.
    const std::vector<EdgeCase> cases = {
        {"codex, pi, generic", nothing, {"codex", "pi", "generic"}, skills_only, {"codex skill created"}, no_check},
        {"generic, pi, codex", nothing, {"generic", "pi", "codex"}, skills_only, {"generic skill created"}, no_check},
        {"a harness twice", nothing, {"pi", "pi"}, apply_options(), {"pi skill created", "pi mcp created"}, no_check},
        {"codex refused",
         [](const ApplyMachine& m) { write_bytes(m.home / ".codex" / "config.toml", "mcp_servers = 1\n"); },
         {"codex"},
         apply_options(),
         {"codex skill created", "codex mcp refused"},
         [](const ApplyMachine& m, const std::vector<InstallOutcome>& rows) {
             // The key holds a number where a table is needed, so the entry cannot be added. The
             // notes say why and give the line to add by hand, the address stays on the row, and
             // the file keeps its bytes.
             EXPECT_EQ(rows[1].notes,
                       (std::vector<InstallNote>{
                           {InstallNote::NotTable{"mcp_servers"}},
                           {InstallNote::AddSnippet{std::string("[mcp_servers.tessarin] url = \"") + kApplyUrl + "\""}},
                       }));
             EXPECT_EQ(rows[1].url, std::optional<std::string>(kApplyUrl));
             EXPECT_EQ(rows[1].sign_in, std::nullopt);
             EXPECT_EQ(read_bytes(m.home / ".codex" / "config.toml"), "mcp_servers = 1\n");
         }},
        {"opencode.jsonc",
         [](const ApplyMachine& m) {
             write_bytes(m.home / ".config" / "opencode" / "opencode.jsonc", "{ // mine\n}\n");
         },
         {"opencode"},
         apply_options(),
         {"opencode skill created", "opencode mcp manual"},
         [](const ApplyMachine& m, const std::vector<InstallOutcome>& rows) {
             // The file holds a comment, and the harness is left to the user: the note carries the
             // whole entry as a snippet. The sign-in command is still given, as it applies once
             // the entry is in.
             EXPECT_EQ(rows[1].notes,
                       (std::vector<InstallNote>{
                           {InstallNote::JsoncEdit{}},
                           {InstallNote::AddSnippet{std::string(R"({"mcp":{"tessarin":{"type":"remote","url":")") +
                                                    kApplyUrl + "\"}}}"}},
                       }));
             EXPECT_EQ(rows[1].sign_in, (std::optional<SignIn>{{SignIn::Command{"opencode mcp auth tessarin"}}}));
             const fs::path file = m.home / ".config" / "opencode" / "opencode.jsonc";
             EXPECT_EQ(read_bytes(file), "{ // mine\n}\n");
             // The lock is named after the file it guards, so its absence shows that no lock file
             // was made for a file that is not going to be edited.
             EXPECT_FALSE(fs::exists(m.payload().locks_dir / tessarin::platform::lock_file_name(file)));
         }},
        {"claude-desktop in its app",
         [](const ApplyMachine& m) {
             write_bytes(m.home / ".config" / "Claude" / "claude_desktop_config.json",
                         R"({"mcpServers":{"tessarin":{"command":"old"},"other":{"command":"x"}}})");
         },
         {"claude-desktop"},
         apply_options(),
         {"claude-desktop mcp manual"},
         [](const ApplyMachine& m, const std::vector<InstallOutcome>& rows) {
             EXPECT_EQ(rows[0].target, "Customize > Connectors > Add custom connector");
             EXPECT_EQ(rows[0].notes,
                       (std::vector<InstallNote>{{InstallNote::AddInApp{
                           "Claude Desktop", "Customize > Connectors > Add custom connector", kApplyUrl}}}));
             EXPECT_EQ(rows[0].url, std::optional<std::string>(kApplyUrl));
             EXPECT_EQ(rows[0].sign_in, std::nullopt);
             const fs::path file = m.home / ".config" / "Claude" / "claude_desktop_config.json";
             // The row says manual, yet the file did change: the old entry of our name is taken
             // out, the other server stays, and the backup holds the text as it was.
             const auto text = read_bytes(file);
             EXPECT_EQ(text.find("tessarin"), std::string::npos) << text;
             EXPECT_NE(text.find("other"), std::string::npos) << text;
             EXPECT_EQ(read_bytes(backup_path(file)),
                       R"({"mcpServers":{"tessarin":{"command":"old"},"other":{"command":"x"}}})");
         }},
        {"a matching registration without claude",
         [](const ApplyMachine& m) {
             write_bytes(m.home / ".claude.json",
                         std::string(R"({"mcpServers":{"tessarin":{"type":"http","url":")") + kApplyUrl + "\"}}}");
         },
         {"claude-code"},
         apply_options(),
         {"claude-code skill created", "claude-code mcp unchanged"},
         no_check},
        {"another address without claude",
         [](const ApplyMachine& m) {
             write_bytes(m.home / ".claude.json", R"({"mcpServers":{"tessarin":{"url":"https://old.example/mcp"}}})");
         },
         {"claude-code"},
         apply_options(),
         {"claude-code skill created", "claude-code mcp manual"},
         [](const ApplyMachine&, const std::vector<InstallOutcome>& rows) {
             EXPECT_EQ(rows[1].target, "claude mcp");
             // Changing a registration is left to the claude program, which this machine lacks.
             // The note therefore joins both commands with "&&", so that the add runs only if the
             // remove succeeded. The matching registration in the case above needs no call and is
             // simply unchanged.
             EXPECT_EQ(rows[1].notes, (std::vector<InstallNote>{{InstallNote::Run{
                                          std::string("claude mcp remove --scope user tessarin && claude mcp add "
                                                      "--transport http --scope user tessarin ") +
                                          kApplyUrl}}}));
             EXPECT_EQ(rows[1].sign_in, (std::optional<SignIn>{{SignIn::Harness{"/mcp"}}}));
         }},
    };
    for (const auto& c : cases) {
        const ApplyMachine machine;  // no claude program
        c.prepare(machine);
        const auto rows = machine.run(c.harnesses, c.options);
        EXPECT_EQ(apply_summary(rows), c.rows) << c.name;
        // The checks index into the rows, so they run only when the summary matched; otherwise a
        // missing row would be read out of range.
        if (apply_summary(rows) == c.rows) c.check(machine, rows);
    }
}

TEST(InstallIntoHarnesses, ProjectFilesAndRules) {
    ApplyMachine machine;
    InstallOptions options = apply_options();
    options.scope = Scope::Project;
    // An old reference file without a SKILL.md beside it. The skill still counts as created, and
    // the stale folder must disappear along with the old file.
    write_bytes(machine.project / ".cursor" / "skills" / "tessarin" / "references" / "syntax.md", "old\n");
    const auto rows = machine.run({"cursor", "instructions"}, options);
    EXPECT_EQ(apply_summary(rows),
              (std::vector<std::string>{"cursor skill created", "cursor rule created", "cursor mcp created",
                                        "instructions instructions created"}));
    // A project's skill holds SKILL.md alone.
    EXPECT_FALSE(fs::exists(machine.project / ".cursor" / "skills" / "tessarin" / "references"));
    const fs::path rule = machine.project / ".cursor" / "rules" / "tessarin.mdc";
    // Shows how the rule is put together: the payload's rule description goes into the front
    // matter, and its instructions follow as the body after a blank line.
    EXPECT_EQ(read_bytes(rule),
              "---\ndescription: Use Tessarin for symbolic math\nalwaysApply: false\n---\n\n## Tessarin\n\nUse it.\n");
    EXPECT_EQ(rows[1].target, ".cursor/rules/tessarin.mdc");
    EXPECT_EQ(rows[3].target, "AGENTS.md");

    options.uninstall = true;
    const auto removed = machine.run({"cursor", "instructions"}, options);
    EXPECT_EQ(apply_summary(removed),
              (std::vector<std::string>{"cursor skill removed", "cursor rule removed", "cursor mcp removed",
                                        "instructions instructions removed"}));
    // The rules folder held only our file and is removed with it, while .cursor, which was there
    // before the install, stays.
    EXPECT_FALSE(fs::exists(rule.parent_path()));
    EXPECT_TRUE(fs::exists(machine.project / ".cursor"));

    // In the user scope the instructions harness is passed over.
    EXPECT_TRUE(machine.run({"instructions"}, apply_options()).empty());
}

}  // namespace
}  // namespace corvu
