/*
 * Checks the steps of the setup command apart from any installing: which harnesses are chosen, how
 * the prompt shows them, how the typed answer is read, and how the listing is printed. The choice
 * depends on the arguments and on folders found in a home, so those tests build a throwaway home
 * and pass its context to choose_harnesses. The prompt and listing tests need no disk: they feed
 * in candidates, marks or rows and compare exact text. Refused input comes back as an error with
 * exit code 2.
 */
#include "src/commands/setup.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "protocol/error.hpp"

namespace tessarin::commands::setup {
namespace {

namespace fs = std::filesystem;

/// A home whose harness folders a case makes; PATH is an empty folder.
struct SetupSite {
    // The object's address is added to the process id so that two sites alive in one process get
    // different folders.
    fs::path root = fs::temp_directory_path() / ("tessarin-setup-" + std::to_string(::getpid()) + "-" +
                                                 std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    // Folders are relative to the home, and missing parents are made too: ".config/Claude" creates
    // both levels.
    explicit SetupSite(const std::vector<std::string>& folders = {}) {
        fs::create_directories(root / "home");
        fs::create_directories(root / "bin");
        for (const auto& folder : folders) fs::create_directories(root / "home" / folder);
    }
    ~SetupSite() {
        // The overload with an error code doesn't report failures by throwing, which would end the
        // process if it left a destructor.
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    corvu::HarnessContext context() const {
        platform::FakeEnvironment env;
        // With PATH reduced to the empty folder, programs installed on the machine that runs the
        // tests can't be found through it and change what is detected.
        env.set("PATH", (root / "bin").string());
        return corvu::HarnessHomes::from_env(root / "home", root / "home" / "project", env);
    }
};

// The views point into the harnesses' own ids, so the result is valid only as long as those are.
std::vector<std::string_view> setup_ids(const std::vector<const corvu::Harness*>& harnesses) {
    std::vector<std::string_view> ids;
    for (const auto* harness : harnesses) ids.push_back(harness->id);
    return ids;
}

cli::SetupArgs setup_args(std::vector<std::string> agents = {}) {
    cli::SetupArgs args;
    args.agents = std::move(agents);
    return args;
}

TEST(SetupChoice, ByAgentDetectionOrAll) {
    // The order matters, as the lists are compared element by element. "instructions" exists for
    // projects only and comes last.
    const std::vector<std::string_view> all_user = {"claude-code", "codex",    "gemini-cli",     "cursor", "opencode",
                                                    "copilot",     "windsurf", "claude-desktop", "pi",     "generic"};
    auto all_project = all_user;
    all_project.push_back("instructions");
    struct Case {
        const char* name;
        cli::SetupArgs args;
        std::vector<std::string> folders;
        std::vector<std::string_view> ids;
    };
    // Works on a copy and returns it, so that a row can hold changed arguments in a single
    // expression.
    auto with = [](cli::SetupArgs args, auto change) {
        change(args);
        return args;
    };
    // Named agents win over everything: `.claude` exists in one of these rows and is ignored, and
    // "pi, codex, pi" keeps its order and its repeat. Without names, all, uninstall and refresh
    // take the full list whatever is detected. Otherwise the detected ones are taken, plus
    // "generic", which needs no detection, and "instructions" in a project.
    const std::vector<Case> cases = {
        {"nothing detected", setup_args(), {}, {"generic"}},
        {"detected", setup_args(), {".codex", ".config/Claude"}, {"codex", "claude-desktop", "generic"}},
        {"project adds instructions",
         with(setup_args(), [](auto& a) { a.project = true; }),
         {},
         {"generic", "instructions"}},
        {"all", with(setup_args(), [](auto& a) { a.all = true; }), {}, all_user},
        {"uninstall", with(setup_args(), [](auto& a) { a.uninstall = true; }), {}, all_user},
        {"refresh in a project", with(setup_args(), [](auto& a) { a.refresh = a.project = true; }), {}, all_project},
        {"agents in order with repeats", setup_args({"pi", "codex", "pi"}), {".claude"}, {"pi", "codex", "pi"}},
        {"agents win over all", with(setup_args({"cursor"}), [](auto& a) { a.all = true; }), {}, {"cursor"}},
        {"instructions with project",
         with(setup_args({"instructions"}), [](auto& a) { a.project = true; }),
         {},
         {"instructions"}},
    };
    for (const auto& c : cases) {
        const SetupSite site(c.folders);
        // Filled by choose_harnesses as a second result; the prompt takes a vector of this kind,
        // but only the choice matters here.
        std::vector<bool> detected;
        const auto choice = choose_harnesses(site.context(), c.args, detected);
        ASSERT_TRUE(choice) << c.name << ": " << choice.error().message();
        EXPECT_EQ(setup_ids(*choice), c.ids) << c.name;
    }
}

TEST(SetupChoice, UnknownOrProjectOnlyAgentsAreUsageErrors) {
    const SetupSite site;
    struct Case {
        std::vector<std::string> agents;
        std::string message;
    };
    // The message lists "instructions" even without --project, because that id is known and merely
    // not allowed, which the last case reports in its own words.
    const std::string ids =
        "claude-code, codex, gemini-cli, cursor, opencode, copilot, windsurf, claude-desktop, pi, generic, "
        "instructions";
    // Ids are matched with their case, so "Codex" is unknown. One unknown name refuses the whole
    // request, even after a valid "codex".
    const std::vector<Case> cases = {
        {{"Codex"}, "unknown agent `Codex`: expected one of " + ids},
        {{"codex", "nope"}, "unknown agent `nope`: expected one of " + ids},
        {{"instructions"}, "`instructions` needs --project"},
    };
    for (const auto& c : cases) {
        std::vector<bool> detected;
        const auto choice = choose_harnesses(site.context(), setup_args(c.agents), detected);
        ASSERT_FALSE(choice);
        EXPECT_EQ(choice.error().message(), c.message);
        EXPECT_EQ(choice.error().exit_code, 2);
        EXPECT_EQ(choice.error().code(), protocol::ErrorCode::invalid_request);
    }
}

TEST(SetupPrompt, MarksTheChoiceAndTellsWhatIsNotDetected) {
    const auto candidates = allowed_harnesses(false);
    std::vector<bool> detected(candidates.size(), false);
    // Being detected and being chosen are kept apart: candidate 1 is both, while candidate 9 is
    // chosen without being detected and so shows the mark and the remark together.
    detected[1] = true;
    const std::vector<const corvu::Harness*> choice = {candidates[1], candidates[9]};
    const auto lines = prompt_lines(candidates, detected, choice, false);
    // A heading, ten candidates and the question make 12 lines. Candidate i therefore stands on
    // line i + 1, which is also the number the user types.
    ASSERT_EQ(lines.size(), 12u);
    EXPECT_EQ(lines[0], "Install into:");
    EXPECT_EQ(lines[1], "  1. [ ] Claude Code  (not detected)");
    EXPECT_EQ(lines[2], "  2. [x] Codex");
    EXPECT_EQ(lines[10], "  10. [x] Generic Agent Skills (~/.agents/skills)  (not detected)");
    EXPECT_EQ(lines[11], "Numbers separated by commas, `a` for all, Enter to keep the marked ones:");
    EXPECT_EQ(prompt_lines(candidates, detected, choice, true)[0], "Remove from:");
}

TEST(SetupPrompt, ReadsTheAnswer) {
    // There are three outcomes: an error, a list of positions counted from 0, or no list at all,
    // which means that the marked ones are kept. An empty `error` tells the loop that the answer
    // must be accepted.
    struct Case {
        std::string line;
        std::optional<std::vector<std::size_t>> chosen;
        std::string error;
    };
    // Numbers are trimmed and lowered by one, so " 1 , 3 " gives 0 and 2, and "3,3,1" gives 2, 2,
    // 0 with order and repeat kept. An empty piece, as after the comma in "1,", is an error and
    // not skipped. The twenty nines exceed 64 bits and must be refused, not wrapped into some
    // valid position.
    const std::vector<Case> cases = {
        {"", std::nullopt, ""},
        {"  \t ", std::nullopt, ""},
        {"a", std::vector<std::size_t>{0, 1, 2, 3}, ""},
        {" a ", std::vector<std::size_t>{0, 1, 2, 3}, ""},
        {"2", std::vector<std::size_t>{1}, ""},
        {" 1 , 3 ", std::vector<std::size_t>{0, 2}, ""},
        {"+2,4", std::vector<std::size_t>{1, 3}, ""},
        {"3,3,1", std::vector<std::size_t>{2, 2, 0}, ""},
        {"A", std::nullopt, "`A` is not a number"},
        {"all", std::nullopt, "`all` is not a number"},
        {"1,,2", std::nullopt, "`` is not a number"},
        {"1,", std::nullopt, "`` is not a number"},
        {"-1", std::nullopt, "`-1` is not a number"},
        {"+", std::nullopt, "`+` is not a number"},
        {"1 2", std::nullopt, "`1 2` is not a number"},
        {"2x", std::nullopt, "`2x` is not a number"},
        {"99999999999999999999", std::nullopt, "`99999999999999999999` is not a number"},
        {"0", std::nullopt, "0 is not in the list"},
        {"1,5", std::nullopt, "5 is not in the list"},
    };
    for (const auto& c : cases) {
        // The list has four entries, so "a" means 0 to 3, 4 is the highest number accepted, and 5
        // is out of the list.
        const auto got = read_prompt_answer(c.line, 4);
        if (c.error.empty()) {
            ASSERT_TRUE(got) << c.line << ": " << got.error().message();
            EXPECT_EQ(*got, c.chosen) << c.line;
        } else {
            ASSERT_FALSE(got) << c.line;
            EXPECT_EQ(got.error().message(), c.error) << c.line;
            EXPECT_EQ(got.error().exit_code, 2) << c.line;
        }
    }
}

TEST(SetupListing, TextColumnsAndJson) {
    // The rows cover the gaps: no skill folder, no MCP entry, two MCP entries, and a path longer
    // than its column.
    std::vector<corvu::HarnessRow> rows = {
        {"claude-code", "Claude Code", true, "~/.claude/skills/tessarin", {"claude mcp add --scope user"}},
        {"windsurf", "Windsurf", false, std::nullopt, {"~/a.json", "~/b.json"}},
        {"pi", "pi", false, "~/a/very/long/skills/folder/that/goes/on/tessarin", {"~/.pi/agent/mcp.json"}},
        {"generic", "Generic", true, "~/.agents/skills/tessarin", {}},
    };
    // The long path doesn't widen the column. It runs over, is followed by two spaces, and the
    // other rows keep their places. A missing skill and an empty MCP list both print as "-".
    EXPECT_EQ(listing_text(rows),
              "ID           DETECTED  SKILL                               MCP\n"
              "claude-code  yes       ~/.claude/skills/tessarin           claude mcp add --scope user\n"
              "windsurf     no        -                                   ~/a.json, ~/b.json\n"
              "pi           no        ~/a/very/long/skills/folder/that/goes/on/tessarin  ~/.pi/agent/mcp.json\n"
              "generic      yes       ~/.agents/skills/tessarin           -");

    // JSON keeps apart what the text merges: a missing skill is null and no MCP entries is an
    // empty array. The dumped string is compared, so the order of the keys is checked as well.
    const auto json = listing_json(rows, corvu::Scope::Project);
    EXPECT_EQ(
        json.dump(),
        R"({"scope":"project","harnesses":[)"
        R"({"id":"claude-code","name":"Claude Code","detected":true,"skill":"~/.claude/skills/tessarin","mcp":["claude mcp add --scope user"]},)"
        R"({"id":"windsurf","name":"Windsurf","detected":false,"skill":null,"mcp":["~/a.json","~/b.json"]},)"
        R"({"id":"pi","name":"pi","detected":false,"skill":"~/a/very/long/skills/folder/that/goes/on/tessarin","mcp":["~/.pi/agent/mcp.json"]},)"
        R"({"id":"generic","name":"Generic","detected":true,"skill":"~/.agents/skills/tessarin","mcp":[]}]})");
}

}  // namespace
}  // namespace tessarin::commands::setup
