/*
 * Checks what setup is going to install before anything is written: the skill text, the
 * instructions block, the server entry and the folders they refer to. install_payload gets an
 * optional base address and an environment, and the tests use a fake environment so that the
 * user's own settings play no part. The templates are checked first for their placeholders, then
 * the filled texts for having none left. The remaining tests cover the filling order and the home
 * and current folders that harness_context reads.
 */
#include "src/commands/setup_payload.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "assist/guide.hpp"
#include "protocol/error.hpp"

namespace tessarin::commands::setup {
namespace {

namespace fs = std::filesystem;

// A final line end adds no empty last line, so "a\nb\n" gives two entries. Empty lines inside the
// text are kept as empty strings, which the front matter test relies on.
std::vector<std::string> setup_text_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

/// Every "{name}" in a text, in order of appearance.
std::vector<std::string> setup_placeholders(std::string_view text) {
    // Matches only lowercase letters and underscores between braces, so "{}" or a JSON sample such
    // as {"a":1} does not count as a placeholder.
    static const std::regex placeholder(R"(\{[a-z_]+\})");
    std::vector<std::string> found;
    // The regex iterators point into a std::string, and this copy has to stay alive until the loop
    // ends.
    const std::string copy(text);
    for (auto it = std::sregex_iterator(copy.begin(), copy.end(), placeholder); it != std::sregex_iterator(); ++it) {
        found.push_back(it->str());
    }
    // Sorted, so the expected lists are alphabetical with repeated names side by side. Moving a
    // placeholder within a template changes nothing here, but adding, dropping or repeating one
    // does.
    std::sort(found.begin(), found.end());
    return found;
}

// Sets only the configuration folder. HOME stays unset, so a payload built from this shows that
// the variable is enough by itself.
platform::FakeEnvironment setup_env_with_config(const fs::path& config) {
    platform::FakeEnvironment env;
    env.set("TESSARIN_CONFIG_DIR", config.string());
    return env;
}

TEST(SetupTemplates, HoldExactlyTheirPlaceholders) {
    // {max_alternatives} is listed twice because the skill text uses it in two places; duplicates
    // are counted, not merged.
    EXPECT_EQ(
        setup_placeholders(skill_md_template()),
        (std::vector<std::string>{"{default_effort}", "{derivation_minutes}", "{effort_credits}", "{efforts_table}",
                                  "{max_alternatives}", "{max_alternatives}", "{min_max_credits}", "{steps_checks}",
                                  "{steps_cost}", "{steps_heads}", "{version}"}));
    EXPECT_EQ(setup_placeholders(instructions_template()),
              (std::vector<std::string>{"{effort_credits}", "{exit_codes}", "{max_alternatives}", "{steps_heads}"}));
}

TEST(SetupPayload, SkillIsFilledWithItsFrontMatterAndSections) {
    // The folder does not exist and does not have to, because building the payload only derives
    // paths from it.
    const auto payload = install_payload(std::nullopt, setup_env_with_config("/nowhere/config"));
    ASSERT_TRUE(payload.has_value());
    const auto& skill = payload->skill_md;
    // An empty list shows that each placeholder of the template had a value; a name without one
    // would stay in the text.
    EXPECT_EQ(setup_placeholders(skill), std::vector<std::string>{});
    EXPECT_EQ(skill.back(), '\n');
    const auto lines = setup_text_lines(skill);
    // Stops the test before lines[0] to lines[6] are read from a text that is too short.
    ASSERT_GT(lines.size(), 8u);
    EXPECT_EQ(lines[0], "---");
    EXPECT_EQ(lines[1], "name: tessarin");
    EXPECT_TRUE(lines[2].starts_with("description: Symbolic math through the `tessarin` CLI, with checked answers."));
    EXPECT_TRUE(lines[2].ends_with("Prefer it over computing by hand or guessing a result."));
    EXPECT_EQ(lines[3], "metadata:");
    // The version comes from the build's own macro, so a new release needs no change here.
    EXPECT_EQ(lines[4], std::string("  generated-by: tessarin ") + TESSARIN_VERSION);
    EXPECT_EQ(lines[5], "---");
    EXPECT_EQ(lines[6], "");
    std::vector<std::string> heads;
    for (const auto& line : lines) {
        // Takes every line that starts with "#", so a shell comment at the start of a line in a
        // sample would also turn up in the list of headings.
        if (line.starts_with("#")) heads.push_back(line);
    }
    EXPECT_EQ(heads,
              (std::vector<std::string>{"# Tessarin", "## When to use it", "## Start here", "## Spending", "## Steps",
                                        "## Checking a line a student wrote", "## Flags", "## Exit codes"}));
    for (const char* code : {"| 0 |", "| 6 |", "| 10 |", "| 14 |"}) EXPECT_NE(skill.find(code), std::string::npos);
    // The bars between the effort names are escaped as \| in the text, otherwise Markdown would
    // split the table cell at each of them.
    EXPECT_NE(skill.find("| `--effort` | the spending cap: quick\\|standard\\|deep\\|exhaustive\\|N credits |"),
              std::string::npos);
}

TEST(SetupPayload, InstructionsAreTenLinesEndingInTheExitCodes) {
    const auto payload = install_payload(std::nullopt, setup_env_with_config("/nowhere/config"));
    ASSERT_TRUE(payload.has_value());
    const auto& block = payload->instructions;
    EXPECT_EQ(setup_placeholders(block), std::vector<std::string>{});
    // Lines are counted on the unfilled template, where {exit_codes} is still a single
    // placeholder. The filled block is checked for its ending instead.
    const auto lines = setup_text_lines(std::string(instructions_template()));
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0], "## Tessarin");
    EXPECT_TRUE(lines[4].starts_with("- Run `tessarin guide` first: syntax, costs and exit codes."));
    EXPECT_EQ(lines[8], "- Exit codes (`tessarin guide` says what to do with each):");
    EXPECT_TRUE(block.ends_with("  - 14: check-step: the line matches no line of the derivation\n"));
}

TEST(SetupPayload, WithoutBaseAddressNoServerAndEverythingElse) {
    // This folder must not exist beforehand, since the last check of the test takes its absence as
    // proof that nothing was created.
    const auto config = fs::temp_directory_path() / "tessarin-setup-payload-unmade";
    const auto payload = install_payload(std::nullopt, setup_env_with_config(config));
    ASSERT_TRUE(payload.has_value());
    EXPECT_EQ(payload->server, std::nullopt);
    EXPECT_EQ(payload->name, "tessarin");
    EXPECT_EQ(payload->rule_description, "Use Tessarin for symbolic math");
    EXPECT_FALSE(payload->skill_md.empty());
    EXPECT_FALSE(payload->instructions.empty());
    ASSERT_EQ(payload->skill_files.size(), 1u);
    EXPECT_EQ(payload->skill_files[0].path, "references/syntax.md");
    // The syntax reference is the text assist::build_guide gives for these arguments, so the
    // skill's copy cannot drift from it.
    EXPECT_EQ(payload->skill_files[0].text, assist::build_guide(true, false));
    EXPECT_EQ(payload->locks_dir, config / "locks");
    EXPECT_FALSE(fs::exists(config));
}

TEST(SetupPayload, ServerIsTheBaseAddressWithMcpAppended) {
    // "/mcp" is appended to the address as given, without tidying it: a trailing slash yields
    // "//mcp", and a path such as /v2 is kept.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"https://api.example", "https://api.example/mcp"},
        {"https://api.example/", "https://api.example//mcp"},
        {"http://127.0.0.1:8080/v2", "http://127.0.0.1:8080/v2/mcp"},
    };
    for (const auto& [base, url] : rows) {
        const auto payload = install_payload(base, setup_env_with_config("/nowhere/config"));
        ASSERT_TRUE(payload.has_value());
        EXPECT_EQ(payload->server, (corvu::McpServer{corvu::McpServer::Remote{url}})) << base;
    }
}

TEST(SetupPayload, NoConfigurationFolderMeansNoPayload) {
    // Neither TESSARIN_CONFIG_DIR nor HOME is set, so there is nothing to derive a configuration
    // folder from.
    const platform::FakeEnvironment nothing;
    const auto payload = install_payload("https://api.example", nothing);
    ASSERT_FALSE(payload.has_value());
    EXPECT_EQ(payload.error().exit_code, 1);
    EXPECT_EQ(payload.error().api().message, "cannot locate the config directory: could not locate home directory")
        << "the configuration folder's own error is passed on";
}

TEST(FillBuiltinValues, EntriesFillInListOrder) {
    // Each entry is replaced throughout the text before the next one is tried. {a} becomes
    // "<{b}>", and the later entry b turns that into "<B>". Entry c then inserts "({a})", which
    // stays because a has already had its turn. {zz} has no entry and is left alone.
    const std::vector<l10n::NamedText> values = {{"a", "<{b}>"}, {"b", "B"}, {"c", "({a})"}};
    EXPECT_EQ(fill_builtin_values("{a} {c} {b} {zz}", values), "<B> ({a}) B {zz}");
    EXPECT_EQ(fill_builtin_values("{max_alternatives}, {max_alternatives}"), "2, 2");
    // Without a list the built-in values are used. They hold the default effort but not the
    // version, so {version} is left for another step to fill.
    EXPECT_EQ(fill_builtin_values("{version} {default_effort}"), "{version} standard");
}

TEST(HarnessContext, HomeAndCurrentFolder) {
    platform::FakeEnvironment env;
    env.set("HOME", "/home/someone").set("CODEX_HOME", "/cx");
    const auto context = harness_context(env);
    ASSERT_TRUE(context.has_value());
    EXPECT_EQ(context->home, "/home/someone");
    EXPECT_EQ(context->current_dir, fs::current_path());
    EXPECT_EQ(context->homes.codex_home, "/cx");
}

TEST(HarnessContext, NoHomeFails) {
    const platform::FakeEnvironment nothing;
    const auto context = harness_context(nothing);
    ASSERT_FALSE(context.has_value());
    EXPECT_EQ(context.error().exit_code, 1);
    EXPECT_EQ(context.error().api().message, "cannot locate the home directory");
}

// Makes reading the current directory fail for real by entering a temporary folder and deleting
// it. This changes the state of the whole process, not just of the fake environment.
TEST(HarnessContext, VanishedCurrentFolderFails) {
    const auto before = fs::current_path();
    std::string made = (fs::temp_directory_path() / "tessarin-setup-cwd-XXXXXX").string();
    // mkdtemp writes the chosen name over the XXXXXX in place, which is why the path is a
    // modifiable string.
    ASSERT_NE(::mkdtemp(made.data()), nullptr);
    fs::current_path(made);
    fs::remove(made);
    platform::FakeEnvironment env;
    env.set("HOME", "/home/someone");
    const auto context = harness_context(env);
    // Goes back before the assertions: a failed ASSERT returns at once and would leave later tests
    // in a folder that no longer exists.
    fs::current_path(before);
    ASSERT_FALSE(context.has_value());
    EXPECT_EQ(context.error().exit_code, 1);
    EXPECT_TRUE(context.error().api().message.starts_with("cannot read the current directory: "))
        << context.error().api().message;
}

}  // namespace
}  // namespace tessarin::commands::setup
