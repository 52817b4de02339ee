/*
 * Renders small command trees and compares the help, usage and version texts with expected
 * strings, many of them complete, so that a changed space or line break fails. The trees built
 * here pass through `finish` before they are rendered or parsed, and the renderer then takes the
 * finished tree and a mode, brief or full. The result carries its escapes in `ansi`, while
 * `plain()` gives the bare text that the layout tests compare. One test goes through the parser to
 * show that it returns the same help, and the last one covers styling and the choice of colour
 * without a tree.
 */
#include "src/cli/help.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "src/cli/parser.hpp"
#include "tests/src/cli_toy_tree.hpp"

namespace tessarin::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The smallest tree that fills each section: a global flag, an option with a default and two
// values, an optional positional and a subcommand with an alias. Several tests hold its complete
// output, so a change here means changing their expected texts as well.
Command mini(std::optional<std::string> tpl = std::nullopt) {
    Command root = Command("mini")
                       .with_about("Mini tool")
                       .with_version("0.1")
                       .arg(Arg::flag("json").with_long("json").with_help("Print JSON").mark_global())
                       .arg(Arg::option("level")
                                .with_long("level")
                                .with_parser(ValueParser::strings({{"short", "A few lines"}, {"full", std::nullopt}}))
                                .with_default("short")
                                .with_help("How much"))
                       .arg(Arg::positional("file").with_help("Input file"))
                       .subcommand(Command("run").with_alias("r").with_about("Run it").arg(
                           Arg::positional("target").mark_required()));
    // Without a template the renderer uses its standard layout.
    if (tpl) root.help_template = *tpl;
    // The builder calls name no `-h`, `-V` or `help` command, yet the tests expect all three in
    // the finished tree.
    finish(root, {});
    return root;
}

// The widest entry sets the column of the texts. `--level <LEVEL>` ends at 21 after its indent of
// six, two spaces follow, and the texts start after 23 characters. Options without a short form
// are indented so that their long names line up with `--help`.
TEST(Help, BriefListsSectionsInOrder) {
    const Command root = mini();
    EXPECT_EQ(render_help(root, HelpMode::brief).plain(),
              "Mini tool\n"
              "\n"
              "Usage: mini [OPTIONS] [FILE] [COMMAND]\n"
              "\n"
              "Commands:\n"
              "  run   Run it [aliases: r]\n"
              "  help  Print this message or the help of the given subcommand(s)\n"
              "\n"
              "Arguments:\n"
              "  [FILE]  Input file\n"
              "\n"
              "Options:\n"
              "      --json           Print JSON\n"
              "      --level <LEVEL>  How much [default: short] [possible values: short, full]\n"
              "  -h, --help           Print help (see more with '--help')\n"
              "  -V, --version        Print version\n");
}

// In full mode the texts move below their entries, indented by ten, and blank lines separate the
// options. A value's description appears only in this mode, as the brief one lists bare names.
TEST(Help, FullPutsHelpBelowAndListsPossibleValues) {
    const Command root = mini();
    EXPECT_EQ(render_help(root, HelpMode::full).plain(),
              "Mini tool\n"
              "\n"
              "Usage: mini [OPTIONS] [FILE] [COMMAND]\n"
              "\n"
              "Commands:\n"
              "  run   Run it [aliases: r]\n"
              "  help  Print this message or the help of the given subcommand(s)\n"
              "\n"
              "Arguments:\n"
              "  [FILE]\n"
              "          Input file\n"
              "\n"
              "Options:\n"
              "      --json\n"
              "          Print JSON\n"
              "\n"
              "      --level <LEVEL>\n"
              "          How much\n"
              "\n"
              "          Possible values:\n"
              "          - short: A few lines\n"
              "          - full\n"
              "\n"
              "          [default: short]\n"
              "\n"
              "  -h, --help\n"
              "          Print help (see a summary with '-h')\n"
              "\n"
              "  -V, --version\n"
              "          Print version\n");
}

// Neither the positional nor the inherited `--json` has more to show in full mode. The help flag
// therefore reads `Print help` in both, without pointing to the other form.
TEST(Help, CommandWithoutLongFormLooksTheSameInBothModes) {
    const Command root = mini();
    const Command& run = *root.find_subcommand("run");
    const std::string brief = render_help(run, HelpMode::brief).plain();
    EXPECT_EQ(brief, render_help(run, HelpMode::full).plain());
    EXPECT_EQ(brief,
              "Run it\n"
              "\n"
              "Usage: mini run [OPTIONS] <TARGET>\n"
              "\n"
              "Arguments:\n"
              "  <TARGET>\n"
              "\n"
              "Options:\n"
              "      --json  Print JSON\n"
              "  -h, --help  Print help\n");
}

// The texts before and after the help bring their own blank lines: the template puts nothing
// between `{options}` and `{after-help}`, yet an empty line appears there. With no text set, no
// gap is left behind.
TEST(Help, TemplatePlaceholdersAndAfterHelp) {
    const term::TextStyle heading = term::TextStyle{}.adding(term::Modifier::bold | term::Modifier::underlined);
    const std::string tpl = "{before-help}{about-with-newline}\n" + heading.paint("Use:") + " {usage}\n\n" +
                            heading.paint("Cmds:") + "\n{subcommands}\n\n" + heading.paint("Opts:") +
                            "\n{options}{after-help}";
    Command root = mini(tpl);
    // Both texts are set after `finish` has run and still show up, because they are read when the
    // help is rendered.
    root.after_help = "Examples:\n  mini x";
    root.before_help = "Before";
    const term::StyledStr help = render_help(root, HelpMode::brief);
    EXPECT_EQ(help.plain(),
              "Before\n"
              "\n"
              "Mini tool\n"
              "\n"
              "Use: mini [OPTIONS] [FILE] [COMMAND]\n"
              "\n"
              "Cmds:\n"
              "  run   Run it [aliases: r]\n"
              "  help  Print this message or the help of the given subcommand(s)\n"
              "\n"
              "Opts:\n"
              "      --json           Print JSON\n"
              "      --level <LEVEL>  How much [default: short] [possible values: short, full]\n"
              "  -h, --help           Print help (see more with '--help')\n"
              "  -V, --version        Print version\n"
              "\n"
              "Examples:\n"
              "  mini x\n");
    // The comparison above is on plain text, so the style of a heading written into the template
    // is checked here.
    EXPECT_THAT(help.ansi, HasSubstr("\x1b[1m\x1b[4mUse:\x1b[0m"));
}

// A name in braces that the renderer does not know is kept with its braces, while the known ones
// beside it are filled in. The result also gains a final newline that the template lacks.
TEST(Help, UnknownPlaceholderStaysAsWritten) {
    const Command root = mini("{nonsense} {name} {version}");
    EXPECT_EQ(render_help(root, HelpMode::brief).plain(), "{nonsense} mini 0.1\n");
}

TEST(Help, StylesColourOnlyWhenAsked) {
    const Command root = mini();
    const term::StyledStr help = render_help(root, HelpMode::brief);
    EXPECT_THAT(help.ansi, HasSubstr("\x1b[1m\x1b[4mOptions:\x1b[0m"));
    EXPECT_THAT(help.ansi, HasSubstr("\x1b[1m--json\x1b[0m"));
    // Colour is decided at output: false strips the escapes and true passes the styled text
    // through unchanged.
    EXPECT_EQ(term::for_output(help, false).find('\x1b'), std::string::npos);
    EXPECT_EQ(term::for_output(help, true), help.ansi);

    Command plain = mini();
    // With plain styles even `ansi` has no escapes, so there is nothing left to strip.
    plain.styles = Styles::plain();
    EXPECT_EQ(render_help(plain, HelpMode::brief).ansi.find('\x1b'), std::string::npos);
}

// Replaces four of the fixed words and leaves the rest at their defaults. The tree has no version,
// so no `-V` line is expected, and a flag without help ends its line without trailing spaces.
TEST(Help, LabelsReplaceTheFixedWords) {
    Labels labels;
    labels.usage = "Aufruf:";
    labels.options = "Optionen:";
    labels.help_flag = "Hilfe";
    labels.options_placeholder = "OPTIONEN";
    Command root = Command("t").with_labels(labels).arg(Arg::flag("x").with_long("x"));
    finish(root, {});
    EXPECT_EQ(render_help(root, HelpMode::brief).plain(),
              "Aufruf: t [OPTIONEN]\n\nOptionen:\n      --x\n  -h, --help  Hilfe\n");
}

// Usage names a required option in full, ahead of the positional, while optional ones are folded
// into `[OPTIONS]`. Angle brackets mark what must be given: `keys` needs a subcommand, but the
// root can do without one and shows `[COMMAND]`.
TEST(Help, HiddenArgumentsAndRequiredOptionsInUsage) {
    const Command root = testing::toy_tree();
    const Command& setup = *root.find_subcommand("setup");
    EXPECT_THAT(render_help(setup, HelpMode::brief).plain(), Not(HasSubstr("--refresh")));
    EXPECT_THAT(render_help(setup, HelpMode::brief).plain(), HasSubstr("-a, --agent <AGENT>"));
    EXPECT_EQ(render_usage(*root.find_subcommand("step")).plain(), "tool step [OPTIONS] --candidate <LINE> <QUERY>");
    EXPECT_EQ(render_usage(*root.find_subcommand("keys")).plain(), "tool keys [OPTIONS] <COMMAND>");
    EXPECT_EQ(render_usage_with_heading(root).plain(), "Usage: tool [OPTIONS] [QUERY] [COMMAND]");
    EXPECT_EQ(render_version(root), "tool 1.2.3 (abc, test)\n");
}

// The variable is set in the environment handed to the tree, so its value could leak into the
// help; the note must give the name alone.
TEST(Help, EnvironmentNoteNeverShowsTheValue) {
    const Command root = testing::toy_tree({{"TOOL_OUTPUT", "secret-ish"}});
    const std::string help = render_help(root, HelpMode::brief).plain();
    EXPECT_THAT(help, HasSubstr("[env: TOOL_OUTPUT]"));
    EXPECT_THAT(help, Not(HasSubstr("secret-ish")));
}

// For a subcommand the order is its own options, then those inherited from the root, then the help
// flag.
TEST(Help, GlobalOptionsFollowTheCommandsOwn) {
    const Command root = testing::toy_tree();
    const std::string help = render_help(*root.find_subcommand("query"), HelpMode::brief).plain();
    const auto steps = help.find("--steps");
    const auto json = help.find("--json");
    const auto help_flag = help.find("--help");
    EXPECT_LT(steps, json);
    EXPECT_LT(json, help_flag);
}

// The flags are added in the opposite order, so it is the display order, 1 before 5, that puts
// `--early` first. The built-in help flag still comes after both.
TEST(Help, DisplayOrderSortsOptions) {
    Command root = Command("t")
                       .arg(Arg::flag("late").with_long("late").with_display_order(5))
                       .arg(Arg::flag("early").with_long("early").with_display_order(1));
    finish(root, {});
    const std::string help = render_help(root, HelpMode::brief).plain();
    EXPECT_LT(help.find("--early"), help.find("--late"));
    EXPECT_LT(help.find("--late"), help.find("--help"));
}

// The texts start after 14 characters, and `one two three four five` brings the line to 37. Adding
// ` six` would make 41, over the width of 40, so the word moves down to the same column.
TEST(Help, WrapsLongTextsUnderTheirColumn) {
    Command root = Command("t").with_term_width(40).arg(
        Arg::flag("x").with_long("x").with_help("one two three four five six seven eight nine ten"));
    finish(root, {});
    EXPECT_EQ(render_help(root, HelpMode::brief).plain(),
              "Usage: t [OPTIONS]\n"
              "\n"
              "Options:\n"
              "      --x     one two three four five\n"
              "              six seven eight nine ten\n"
              "  -h, --help  Print help\n");

    // The subcommand sets no width of its own and takes that of its parent.
    Command parent = Command("p").with_term_width(40).subcommand(Command("s"));
    finish(parent, {});
    EXPECT_EQ(parent.find_subcommand("s")->effective_width(), 40u);
}

// The longest name, `markdown`, sets the column even though it has no text: ten of indent, two for
// the dash, then eight letters, a colon and a space make 22. The second line of the description
// ends at exactly 44, which shows that a line may fill the whole width.
TEST(Help, PossibleValueTextsContinueUnderTheirColumn) {
    Command root =
        Command("t").with_term_width(44).arg(Arg::option("o").with_long("o").with_parser(ValueParser::strings(
            {{"auto", "Compact text for answers and rich pages elsewhere"}, {"markdown", std::nullopt}})));
    finish(root, {});
    EXPECT_EQ(render_help(root, HelpMode::full).plain(),
              "Usage: t [OPTIONS]\n"
              "\n"
              "Options:\n"
              "      --o <O>\n"
              "          Possible values:\n"
              "          - auto:     Compact text for\n"
              "                      answers and rich pages\n"
              "                      elsewhere\n"
              "          - markdown\n"
              "\n"
              "  -h, --help\n"
              "          Print help (see a summary with\n"
              "          '-h')\n");
}

// The parser picks the mode from the spelling, brief for `-h` and full for `--help`.
TEST(Help, ParseReturnsShortAndLongHelp) {
    const Command root = mini();
    auto brief = parse(root, std::vector<std::string>{"-h"});
    auto full = parse(root, std::vector<std::string>{"--help"});
    ASSERT_FALSE(brief);
    ASSERT_FALSE(full);
    EXPECT_EQ(brief.error().message->plain(), render_help(root, HelpMode::brief).plain());
    EXPECT_EQ(full.error().message->plain(), render_help(root, HelpMode::full).plain());
    // Help travels as an error, so this is how a caller tells output that was asked for from a
    // mistake on the command line.
    EXPECT_TRUE(full.error().is_requested_output());
}

TEST(Styled, StripAndColourChoice) {
    EXPECT_EQ(term::strip_styles("\x1b[1m\x1b[31mred\x1b[0m and \x1b[4;32mgreen\x1b[0m"), "red and green");
    // An escape character that does not begin a style sequence is ordinary text and stays.
    EXPECT_EQ(term::strip_styles("no \x1b escape"), "no \x1b escape");
    // An empty style adds nothing, not even a reset.
    EXPECT_EQ(term::TextStyle{}.paint("x"), "x");
    // Bold is added after the colour but written before it, so the order of the sequences does not
    // follow the order of the calls.
    const term::TextStyle s = term::foreground(term::TermColor::Kind::yellow).adding(term::Modifier::bold);
    EXPECT_EQ(s.paint("x"), "\x1b[1m\x1b[33mx\x1b[0m");

    struct Case {
        term::ColorChoice choice;
        bool tty;
        testing::Env env;
        bool expected;
    };
    // An explicit choice wins over both the terminal and the environment. In automatic mode the
    // terminal decides unless a variable says otherwise: NO_COLOR counts when it is not empty, and
    // CLICOLOR_FORCE turns colour on even without a terminal.
    const Case cases[] = {
        {term::ColorChoice::automatic, true, {}, true},
        {term::ColorChoice::automatic, false, {}, false},
        {term::ColorChoice::automatic, true, {{"NO_COLOR", "1"}}, false},
        {term::ColorChoice::automatic, true, {{"NO_COLOR", ""}}, true},
        {term::ColorChoice::automatic, true, {{"TERM", "dumb"}}, false},
        {term::ColorChoice::automatic, false, {{"CLICOLOR_FORCE", "1"}}, true},
        {term::ColorChoice::automatic, true, {{"CLICOLOR", "0"}}, false},
        {term::ColorChoice::always, false, {{"NO_COLOR", "1"}}, true},
        {term::ColorChoice::never, true, {}, false},
    };
    for (const auto& c : cases) {
        // An absent variable gives no value and an empty one gives an empty string. The two must
        // stay apart for the case with an empty NO_COLOR to test what it says.
        const term::EnvLookup env = [&c](std::string_view n) -> std::optional<std::string> {
            auto it = c.env.find(n);
            if (it == c.env.end()) return std::nullopt;
            return it->second;
        };
        EXPECT_EQ(term::color_enabled(c.choice, c.tty, env), c.expected);
    }
}

}  // namespace
}  // namespace tessarin::cli
