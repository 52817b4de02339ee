/*
 * Checks what harness_status reports about installed skills and registered servers, from the
 * lookup of one command up to a whole home. Tests write configuration files into a scratch home,
 * build a context from it and compare the skills and servers found. An entry that exists but
 * cannot be understood yields Unknown, whereas an absent entry or an unreadable file yields
 * nothing. Reading must also leave the folder tree as it was.
 */
#include "corvu/harness_status.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "tests/corvu/scratch_folder.hpp"

namespace corvu {
namespace {

namespace fs = std::filesystem;
using tessarin::platform::FakeEnvironment;
using tessarin::protocol::JsonValue;

using Remote = ServerEntryState::Remote;
using Local = ServerEntryState::Local;
using Unknown = ServerEntryState::Unknown;

/// A home folder with a PATH folder "bin" that holds an executable "npx", a
/// "npx.cmd" that would be found on another system, and a plain file "tool".
struct StatusHome {
    // Must stay the first member: members are initialized in declaration order, and the two paths
    // below are made through it.
    testing::ScratchFolder scratch;
    fs::path home = scratch.folder("home");
    fs::path bin = scratch.folder("bin");

    StatusHome() {
        scratch.file("bin/npx", true);
        scratch.file("bin/npx.cmd", true);
        scratch.file("bin/tool", false);
    }

    // Creates parent folders as needed and replaces an existing file. The temporary stream closes
    // at the end of its statement, so the text is written out before a test reads it back.
    void write(const std::string& relative, const std::string& text) const {
        const auto path = home / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }

    // The current folder is "project" inside the home, which is where the project scope looks.
    HarnessContext context() const {
        FakeEnvironment env;
        env.set("PATH", bin.string());
        return HarnessHomes::from_env(home, home / "project", env);
    }

    // The same folder that context() puts on PATH, for tests that call the lower functions without
    // a context.
    std::vector<fs::path> path_dirs() const { return {bin}; }
};

// The name is the key looked up in the configuration files and the folder name looked up under
// each skills folder, so it must match the "tessarin" written by the tests.
InstallPayload status_payload() {
    InstallPayload payload;
    payload.name = "tessarin";
    return payload;
}

TEST(HarnessStatusRead, CommandExists) {
    const StatusHome site;
    const auto dirs = site.path_dirs();
    struct Case {
        std::string command;
        bool found;
    };
    // Bare names are searched on PATH and need the execute bit; absolute paths need just a regular
    // file. That is why "tool" fails by name and passes by its full path.
    const std::vector<Case> cases = {
        {"npx", true},
        {"tool", false},    // no execute bit
        {"npx.cmd", true},  // the name as given, nothing appended
        {"missing", false},
        {"", false},
        {(site.bin / "tool").string(), true},  // an absolute path needs no execute bit
        {site.bin.string(), false},            // a folder
        {(site.bin / "missing").string(), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(command_exists(dirs, c.command), (FoundCommand{c.command, c.found})) << c.command;
    }
    // Only the bare name with an execute bit counts: "npx.cmd" alone is no "npx".
    fs::remove(site.bin / "npx");
    EXPECT_FALSE(command_exists(dirs, "npx").found);
}

TEST(HarnessStatusRead, ClassifiesServerEntries) {
    const StatusHome site;
    const auto dirs = site.path_dirs();
    const std::string folder = site.bin.string();
    struct Case {
        std::string json;
        ServerEntryState expected;
    };
    // The rows fix the precedence. A string "url" wins, even over "command"; one of another type
    // is skipped, so url 5 falls through to serverUrl. "httpUrl" beats "serverUrl". A command
    // array gives its first element as the program, and if that is no string the result is
    // Unknown: [5, "npx"] does not move on to "npx".
    const std::vector<Case> cases = {
        {R"({"url": "https://a.test/mcp"})", {Remote{"https://a.test/mcp"}}},
        {R"({"url": 5, "serverUrl": "https://s.test"})", {Remote{"https://s.test"}}},
        {R"({"serverUrl": "s", "httpUrl": "h"})", {Remote{"h"}}},
        {R"({"url": null, "httpUrl": "h", "url2": "x"})", {Remote{"h"}}},
        {R"({"command": "npx", "url": "https://u.test"})", {Remote{"https://u.test"}}},
        {R"({"command": ["npx", "-y", "pkg"]})", {Local{"npx", true}}},
        {R"({"command": "missing", "args": ["npx"]})", {Local{"missing", false}}},
        {R"({"command": ")" + folder + R"("})", {Local{folder, false}}},
        {R"({"command": [5, "npx"]})", {Unknown{}}},
        {R"({"command": []})", {Unknown{}}},
        {R"({"command": 7})", {Unknown{}}},
        {R"({})", {Unknown{}}},
        {R"("npx")", {Unknown{}}},
        {R"(["npx"])", {Unknown{}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(classify_server_entry(dirs, JsonValue::parse(c.json)), c.expected) << c.json;
    }
}

TEST(HarnessStatusRead, ReadsEveryHarnessOfTheHome) {
    const StatusHome site;
    // Three folders yield five skill ids further down, because codex, pi and generic share
    // .agents/skills.
    for (const char* folder : {".claude/skills/tessarin", ".agents/skills/tessarin", ".copilot/skills/tessarin"}) {
        site.write(std::string(folder) + "/SKILL.md", "hand-written, no marker\n");
    }
    // A folder named SKILL.md is no skill.
    fs::create_directories(site.home / ".gemini/skills/tessarin/SKILL.md");
    site.write(".claude.json",
               R"({"numStartups": 3, "mcpServers": {"tessarin": {"type": "http", "url": "https://c.test"}}})");
    site.write(".codex/config.toml", "# servers\n[mcp_servers.tessarin]\ncommand = \"npx\"\nargs = [\"-y\"]\n");
    // Comments and trailing commas must be tolerated here. The command array names a program that
    // is not on PATH, so it is reported as local and not found.
    site.write(".copilot/mcp-config.json",
               "{\n  // ours\n  \"mcpServers\": { /* local */ \"tessarin\": {\"command\": [\"missing\",],}, },\n}\n");
    // A second file for copilot. Writing it also creates the Code/User folder, and the number in
    // "url" makes the reader fall back to "serverUrl".
    site.write(".config/Code/User/mcp.json", R"({"servers": {"tessarin": {"url": 5, "serverUrl": "https://v.test"}}})");
    site.write(".cursor/mcp.json", R"({"mcpServers": {"tessarin": )");                  // broken
    site.write(".gemini/settings.json", R"({"mcpServers": {"other": {"url": "x"}}})");  // no entry
    site.write(".config/opencode/opencode.json", R"({"mcp": []})");                     // not an object
    // The key is present but holds text, so pi is reported as Unknown instead of being left out.
    site.write(".pi/agent/mcp.json", R"({"mcpServers": {"tessarin": "text"}})");

    // Lists the paths in the whole scratch folder. They are sorted because directory iteration has
    // no fixed order; file contents are not compared.
    const auto entries = [&site] {
        std::vector<fs::path> all;
        for (const auto& entry : fs::recursive_directory_iterator(site.scratch.path())) all.push_back(entry.path());
        std::sort(all.begin(), all.end());
        return all;
    };
    const auto before = entries();
    const auto status = harness_status(site.context(), status_payload(), Scope::User);
    EXPECT_EQ(status.skills, (std::vector<std::string_view>{"claude-code", "codex", "copilot", "pi", "generic"}));
    // Order matters in this comparison. Copilot appears twice, once for each of its files; cursor,
    // gemini-cli and opencode contribute nothing.
    const std::vector<std::pair<ServerEntryState, std::string_view>> servers = {
        {{Remote{"https://c.test"}}, "claude-code"},
        {{Local{"npx", true}}, "codex"},
        {{Local{"missing", false}}, "copilot"},
        {{Remote{"https://v.test"}}, "copilot"},
        {{Unknown{}}, "pi"},
    };
    EXPECT_EQ(status.servers, servers);

    // Reading writes nothing: no lock, no backup, no new file or folder.
    EXPECT_EQ(entries(), before);
}

TEST(HarnessStatusRead, CodexTomlForms) {
    struct Case {
        const char* toml;
        std::vector<ServerEntryState> expected;
    };
    // The same entry may be a table, an inline table or a dotted key, also with CRLF line ends.
    // The lone [mcp_servers.tessarin.env] table implicitly creates its parent, so an entry exists
    // but has neither address nor command: Unknown. An empty list means no entry was found at all.
    const std::vector<Case> cases = {
        {"[mcp_servers.tessarin]\nurl = 'https://t.test'\ncommand = \"npx\"\n", {{Remote{"https://t.test"}}}},
        {"mcp_servers = { tessarin = { command = \"missing\" } }\n", {{Local{"missing", false}}}},
        {"mcp_servers.tessarin.command = \"npx\"\r\n", {{Local{"npx", true}}}},
        {"[mcp_servers.tessarin]\nurl = 5\ncommand = [\"npx\"]\n", {{Unknown{}}}},
        {"[mcp_servers.tessarin.env]\nKEY = \"v\"\n", {{Unknown{}}}},
        {"[mcp_servers.other]\nurl = \"x\"\n", {}},
        {"mcp_servers = 3\n", {}},
        {"[mcp_servers]\ntessarin = \"npx\"\n", {{Unknown{}}}},
        {"[mcp_servers.tessarin\nurl = \"x\"\n", {}},  // not TOML
        {"", {}},
    };
    for (const auto& c : cases) {
        const StatusHome site;
        site.write(".codex/config.toml", c.toml);
        std::vector<ServerEntryState> got;
        for (const auto& [state, id] : harness_status(site.context(), status_payload(), Scope::User).servers) {
            // The home holds nothing but the Codex file, so an entry under another id would be an
            // error.
            EXPECT_EQ(id, "codex");
            got.push_back(state);
        }
        EXPECT_EQ(got, c.expected) << c.toml;
    }
}

TEST(HarnessStatusRead, TheProjectScopeReadsTheProjectsFiles) {
    const StatusHome site;
    site.write("project/.mcp.json", R"({"mcpServers": {"tessarin": {"type": "http", "url": "https://p.test"}}})");
    site.write("project/.agents/skills/tessarin/SKILL.md", "x");
    // The user's registration is no project's.
    site.write(".claude.json", R"({"mcpServers": {"tessarin": {"url": "https://u.test"}}})");
    const auto status = harness_status(site.context(), status_payload(), Scope::Project);
    // The project's .agents/skills serves these three; claude-code is absent because its project
    // skills live under .claude/skills.
    EXPECT_EQ(status.skills, (std::vector<std::string_view>{"codex", "pi", "generic"}));
    // Stops the test here on a wrong count, since the next lines index the first element.
    ASSERT_EQ(status.servers.size(), 1u);
    EXPECT_EQ(status.servers[0].first, (ServerEntryState{Remote{"https://p.test"}}));
    EXPECT_EQ(status.servers[0].second, "claude-code");
}

}  // namespace
}  // namespace corvu
