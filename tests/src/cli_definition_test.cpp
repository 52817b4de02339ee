// The localised help of the tessarin command tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/cli/definition.hpp"
#include "src/cli/help.hpp"

namespace tessarin::cli {
namespace {

// An environment in which no variable is set, so that settings on the machine cannot change the
// parse or the help.
std::optional<std::string> no_env(std::string_view) { return std::nullopt; }

// The help that the parser prints for these words, without escapes.
std::string help_of(const std::vector<std::string>& words) {
    auto r = parse_args(words, no_env);
    // Requested help comes back on the error side of the result, so a successful parse is a
    // failure here. The guard below then returns an empty text instead of reading a message that
    // does not exist. EXPECT is used because the ASSERT macros cannot return from a function that
    // has a result.
    EXPECT_FALSE(r.has_value());
    if (r || !r.error().message) return {};
    // The kind tells requested help apart from a usage error, which may carry a message as well.
    EXPECT_EQ(r.error().kind, ErrorKind::display_help);
    return r.error().message->plain();
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Pins the order of the sections: commands, arguments, options, examples, exit codes. Most texts
// are matched as fragments, so the wording between them can change freely.
TEST(CliDefinition, RootHelpLayout) {
    const std::string help = help_of({"--help"});
    EXPECT_TRUE(
        help.starts_with("Symbolic math from the terminal, for humans and agents\n\nUsage: tessarin [OPTIONS] [QUERY] "
                         "[COMMAND]\n\nCommands:\n"));
    // The blank line in front of the heading ties the match to the start of a section, not to the
    // same word inside a description.
    const auto commands = help.find("\n\nCommands:\n");
    const auto arguments = help.find("\n\nArguments:\n  [QUERY]");
    const auto options = help.find("\n\nOptions:\n");
    const auto examples = help.find("\n\nExamples:\n  tessarin 'integrate(x*exp(x), x)'");
    const auto exit_codes = help.find("\n\nExit codes:\n  0   success (query solved)\n");
    // These must stop the test: a missing section gives npos, the largest position, and the
    // comparisons below would then say nothing about the order.
    ASSERT_NE(commands, std::string::npos);
    ASSERT_NE(arguments, std::string::npos);
    ASSERT_NE(options, std::string::npos);
    ASSERT_NE(examples, std::string::npos);
    ASSERT_NE(exit_codes, std::string::npos);
    EXPECT_LT(commands, arguments);
    EXPECT_LT(arguments, options);
    EXPECT_LT(options, examples);
    EXPECT_LT(examples, exit_codes);
    EXPECT_TRUE(contains(help, "\n  10  cut by an effort bound; retry at effort.lifts_at\n"));
    EXPECT_TRUE(help.ends_with("\n  14  check-step: the line matches no line of the derivation\n"));
    EXPECT_TRUE(contains(help, "A query to evaluate (shorthand for `tessarin query`)"));
    EXPECT_TRUE(contains(help, "  help         Print this message or the help of the given subcommand(s)"));
    EXPECT_TRUE(contains(help, "[aliases: q]"));
    EXPECT_TRUE(contains(help, "[aliases: fn]"));
    EXPECT_TRUE(contains(help, "[aliases: init]"));
    EXPECT_TRUE(contains(help, "[aliases: repl]"));
    EXPECT_TRUE(contains(help, "Print help (see a summary with '-h')"));
    // The global options come first, the built-in flags last.
    EXPECT_LT(help.find("--json"), help.find("--steps"));
    EXPECT_LT(help.find("--wait <SECONDS>"), help.find("--steps"));
    EXPECT_LT(help.find("--allow-unknown"), help.find("-h, --help"));
    EXPECT_LT(help.find("-h, --help"), help.find("-V, --version"));
    // The `help` command without a name prints the same text as `--help`, down to the last
    // character.
    EXPECT_EQ(help_of({"help"}), help);
}

// Goes through the three ways to ask for a command's help: `--help` or `-h` after its name, and
// `help` in front of it.
TEST(CliDefinition, CommandHelp) {
    const std::string whoami = help_of({"whoami", "--help"});
    EXPECT_TRUE(whoami.starts_with(
        "Show the account: plan, balances and limits\n\nUsage: tessarin whoami [OPTIONS]\n\nOptions:\n"));
    // This command has no subcommands, positional arguments, examples or exit codes, and a section
    // without content loses its heading too.
    EXPECT_FALSE(contains(whoami, "Commands:"));
    EXPECT_FALSE(contains(whoami, "Arguments:"));
    EXPECT_FALSE(contains(whoami, "Examples:"));
    EXPECT_FALSE(contains(whoami, "Exit codes:"));
    EXPECT_TRUE(contains(whoami, "Print JSON (same as --output json; JSON lines for `batch`)"));
    // The built-in version flag belongs to the root. The `update` command, checked further down,
    // has a `--version <V>` of its own that takes a value.
    EXPECT_FALSE(contains(whoami, "--version"));

    const std::string revoke = help_of({"keys", "revoke", "--help"});
    // The usage line spells out the whole path from the program name, and the angle brackets mark
    // the id as required.
    EXPECT_TRUE(revoke.starts_with("Revoke an API key by its id\n\nUsage: tessarin keys revoke [OPTIONS] <ID>\n"));
    EXPECT_TRUE(contains(revoke, "Arguments:\n  <ID>\n"));

    const std::string query = help_of({"help", "query"});
    EXPECT_TRUE(contains(query, "The query; `-` reads it from stdin"));
    EXPECT_TRUE(contains(query, "Usage: tessarin query [OPTIONS] <QUERY>"));
    EXPECT_LT(query.find("<QUERY>\n"), query.find("--steps"));

    const std::string setup = help_of({"setup", "-h"});
    EXPECT_TRUE(contains(setup, "-a, --agent <AGENT>"));
    EXPECT_TRUE(contains(setup, "The agents to set up, by id"));
    EXPECT_TRUE(contains(setup, "Show the plan and change nothing"));
    // Every option a person may type is listed, with what it really does.
    EXPECT_TRUE(contains(setup, "--refresh"));
    EXPECT_TRUE(contains(setup, "Regenerate the skills that setup installed earlier"));
    EXPECT_TRUE(contains(setup, "Every agent of the scope, detected or not"));
    // Either wording will do, since the pointer to `--help` depends on whether the command has a
    // longer form to show.
    EXPECT_TRUE(contains(setup, "Print help\n") || contains(setup, "Print help (see more with '--help')"));

    const std::string root_short = help_of({"-h"});
    EXPECT_TRUE(contains(root_short, "Print help (see more with '--help')"));

    const std::string batch = help_of({"batch", "--help"});
    EXPECT_LT(batch.find("--allow-unknown"), batch.find("--fail-fast"));
    EXPECT_LT(batch.find("--fail-fast"), batch.find("--annotate"));

    const std::string keys = help_of({"keys", "--help"});
    EXPECT_TRUE(contains(keys, "help    Print this message or the help of the given subcommand(s)"));
    const std::string config = help_of({"config", "--help"});
    EXPECT_TRUE(contains(config, "Print this message or the help of the given subcommand(s)"));
    EXPECT_TRUE(contains(config, "Write config.toml with every setting, commented"));

    const std::string update = help_of({"update", "--help"});
    EXPECT_TRUE(contains(update, "--version <V>"));
    const std::string guide = help_of({"guide", "--help"});
    EXPECT_TRUE(contains(guide, "[default: short]"));
    EXPECT_TRUE(contains(guide, "[possible values: short, full]"));
}

// The message keeps its styled text in `ansi`, and `plain()` gives the same help with the escapes
// removed.
TEST(CliDefinition, HeadingsAreStyledAndPlainHelpHasNoEscapes) {
    auto r = parse_args(std::vector<std::string>{"--help"}, no_env);
    ASSERT_FALSE(r);
    // Bold and underline are two separate sequences, closed by one reset after the heading.
    EXPECT_TRUE(contains(r.error().message->ansi, "\x1b[1m\x1b[4mUsage:\x1b[0m"));
    EXPECT_TRUE(contains(r.error().message->ansi, "\x1b[1m\x1b[4mOptions:\x1b[0m"));
    EXPECT_EQ(r.error().message->plain().find('\x1b'), std::string::npos);
}

// Compares the names as a list, so a command that is missing, added or out of order fails the
// test.
TEST(CliDefinition, TreeShape) {
    const Command root = command(no_env);
    std::vector<std::string> names;
    for (const auto& sub : root.subcommands) names.push_back(sub.name);
    // The name list does not include the generated `help` command, which stands last in the tree.
    std::vector<std::string> expected(command_names().begin(), command_names().end());
    expected.emplace_back("help");
    EXPECT_EQ(names, expected);
    // The lookups return pointers and are followed unchecked, so renaming either command crashes
    // the test instead of failing it.
    EXPECT_EQ(root.find_subcommand("keys")->find_subcommand("revoke")->usage_name, "tessarin keys revoke");
    // The program name does not follow the executable's file name.
    EXPECT_EQ(root.program_name(), "tessarin");
    for (const auto& sub : root.subcommands) {
        // The generated help command is exempt from both checks below.
        if (sub.is_help_command) continue;
        EXPECT_TRUE(sub.about.has_value()) << sub.name;
        // A top-level command must not have an argument named `version`; `update` is the one
        // exception.
        EXPECT_EQ(sub.find_arg("version") && sub.name != "update", false) << sub.name;
    }
}

}  // namespace
}  // namespace tessarin::cli
