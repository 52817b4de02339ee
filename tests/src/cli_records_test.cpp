// Command lines of the tessarin definition, read into the parsed records or
// refused with the right kind of error.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "src/cli/definition.hpp"
#include "src/cli/error_report.hpp"
#include "src/cli/option_values.hpp"
#include "tests/src/cli_toy_tree.hpp"

namespace tessarin::cli {
namespace {

using protocol::EffortChoice;
using testing::Env;
using testing::env_lookup;

std::expected<Cli, ParseError> parse_line(const std::vector<std::string>& words, const Env& env = {}) {
    return parse_args(words, env_lookup(env));
}

template <class T>
const T& command_as(const Cli& cli) {
    EXPECT_TRUE(cli.command.has_value());
    return std::get<T>(cli.command->value);
}

struct AcceptedLine {
    std::vector<std::string> words;
    Env env;
    std::function<void(const Cli&)> check;
};

EffortChoice level(protocol::Effort e) { return EffortChoice{EffortChoice::Level{e}}; }
EffortChoice credits(std::uint32_t n) { return EffortChoice{EffortChoice::Credits{n}}; }

TEST(CliRecords, AcceptedCommandLines) {
    const std::vector<AcceptedLine> cases = {
        {{"integrate(x, x)"},
         {},
         [](const Cli& c) {
             EXPECT_EQ(c.query, "integrate(x, x)");
             EXPECT_FALSE(c.command);
             EXPECT_EQ(c.flags, QueryFlags{});
             EXPECT_EQ(c.flags.detail, Detail::full);
             EXPECT_EQ(c.global, GlobalArgs{});
             EXPECT_EQ(c.global.wait, 15u);
         }},
        {{"whoami"},
         {},
         [](const Cli& c) {
             EXPECT_FALSE(c.query);
             EXPECT_EQ(c.command->name(), "whoami");
         }},
        {{"query", "whoami"}, {}, [](const Cli& c) { EXPECT_EQ(command_as<QueryArgs>(c).query, "whoami"); }},
        {{"q", "x"}, {}, [](const Cli& c) { EXPECT_EQ(command_as<QueryArgs>(c).query, "x"); }},
        {{"x^2", "--json"},
         {},
         [](const Cli& c) {
             EXPECT_EQ(c.query, "x^2");
             EXPECT_TRUE(c.global.json);
         }},
        {{"--", "-x"}, {}, [](const Cli& c) { EXPECT_EQ(c.query, "-x"); }},
        {{"-"}, {}, [](const Cli& c) { EXPECT_EQ(c.query, "-"); }},
        {{"--json", "whoami"}, {}, [](const Cli& c) { EXPECT_TRUE(c.global.json); }},
        {{"whoami", "--json"}, {}, [](const Cli& c) { EXPECT_TRUE(c.global.json); }},
        {{"keys", "list", "--json"},
         {},
         [](const Cli& c) {
             EXPECT_TRUE(c.global.json);
             EXPECT_TRUE(std::holds_alternative<KeysCommand::List>(command_as<KeysCommand>(c).value));
         }},
        // A global given before and after the command: accepted, the later value wins.
        {{"--json", "whoami", "--json"}, {}, [](const Cli& c) { EXPECT_TRUE(c.global.json); }},
        {{"--output", "text", "whoami", "--output", "json"},
         {},
         [](const Cli& c) { EXPECT_EQ(c.global.output, OutputFormat::json); }},
        {{"config", "get", "output", "-q"},
         {},
         [](const Cli& c) {
             EXPECT_TRUE(c.global.quiet);
             EXPECT_EQ(std::get<ConfigCommand::Get>(command_as<ConfigCommand>(c).value).key, "output");
         }},
        {{"--wait", "0", "x"}, {}, [](const Cli& c) { EXPECT_EQ(c.global.wait, 0u); }},
        {{"--wait", "18446744073709551615", "x"},
         {},
         [](const Cli& c) { EXPECT_EQ(c.global.wait, 18446744073709551615u); }},
        {{"--timeout", "1", "x"}, {}, [](const Cli& c) { EXPECT_EQ(c.global.timeout, 1u); }},
        {{"--timeout", "+30", "x"}, {}, [](const Cli& c) { EXPECT_EQ(c.global.timeout, 30u); }},
        {{"--timeout=007", "x"}, {}, [](const Cli& c) { EXPECT_EQ(c.global.timeout, 7u); }},
        {{"--timeout", "18446744073709551615", "x"},
         {},
         [](const Cli& c) { EXPECT_EQ(c.global.timeout, 18446744073709551615u); }},
        {{"x"}, {{"TESSARIN_OUTPUT", "json"}}, [](const Cli& c) { EXPECT_EQ(c.global.output, OutputFormat::json); }},
        {{"--output", "text", "x"},
         {{"TESSARIN_OUTPUT", "json"}},
         [](const Cli& c) { EXPECT_EQ(c.global.output, OutputFormat::text); }},
        {{"x"},
         {{"TESSARIN_API_URL", "http://127.0.0.1:9"}, {"TESSARIN_TIMEOUT", "5"}},
         [](const Cli& c) {
             EXPECT_EQ(c.global.api_url, "http://127.0.0.1:9");
             EXPECT_EQ(c.global.timeout, 5u);
         }},
        // A bound variable counts as given: no help, neither query nor command.
        {{},
         {{"TESSARIN_OUTPUT", "json"}},
         [](const Cli& c) {
             EXPECT_FALSE(c.query);
             EXPECT_FALSE(c.command);
         }},
        {{"x", "--format", "input,tex"},
         {},
         [](const Cli& c) {
             EXPECT_EQ(c.flags.format, (std::vector{protocol::Format::input, protocol::Format::tex}));
         }},
        {{"x", "--format", "input", "--format", "tex"},
         {},
         [](const Cli& c) {
             EXPECT_EQ(c.flags.format, (std::vector{protocol::Format::input, protocol::Format::tex}));
         }},
        {{"x", "--format", "tex,input"},
         {},
         [](const Cli& c) {
             EXPECT_EQ(c.flags.format, (std::vector{protocol::Format::tex, protocol::Format::input}));
         }},
        {{"x", "--format", "latex"},
         {},
         [](const Cli& c) { EXPECT_EQ(c.flags.format, (std::vector{protocol::Format::tex})); }},
        {{"x", "--format", "input,input"},
         {},
         [](const Cli& c) {
             EXPECT_EQ(c.flags.format, (std::vector{protocol::Format::input, protocol::Format::input}));
         }},
        {{"x", "--show", "result,cost", "--show", "steps"},
         {},
         [](const Cli& c) {
             EXPECT_EQ(c.flags.show, (std::vector{ShowPart::result, ShowPart::cost, ShowPart::steps}));
         }},
        {{"x", "--detail", "brief", "--why", "--steps", "--alternatives", "+2"},
         {},
         [](const Cli& c) {
             EXPECT_EQ(c.flags.detail, Detail::brief);
             EXPECT_TRUE(c.flags.why);
             EXPECT_TRUE(c.flags.steps);
             EXPECT_EQ(c.flags.alternatives, 2);
         }},
        {{"x", "--alternatives", "002"}, {}, [](const Cli& c) { EXPECT_EQ(c.flags.alternatives, 2); }},
        {{"x", "--alternatives", "1"}, {}, [](const Cli& c) { EXPECT_EQ(c.flags.alternatives, 1); }},
        {{"x", "--effort", "deep"}, {}, [](const Cli& c) { EXPECT_EQ(c.flags.effort, level(protocol::Effort::deep)); }},
        {{"x", "--effort", "0"}, {}, [](const Cli& c) { EXPECT_EQ(c.flags.effort, credits(0)); }},
        {{"x", "--effort", "+300"}, {}, [](const Cli& c) { EXPECT_EQ(c.flags.effort, credits(300)); }},
        {{"x", "--math", "linear", "--tex", "--no-improve", "--no-check", "--allow-unknown"},
         {},
         [](const Cli& c) {
             EXPECT_EQ(c.flags.math, MathStyle::linear);
             EXPECT_TRUE(c.flags.tex && c.flags.no_improve && c.flags.no_check && c.flags.allow_unknown);
         }},
        {{"--tex", "query", "x"},
         {},
         [](const Cli& c) {
             EXPECT_TRUE(c.flags.tex);
             EXPECT_FALSE(command_as<QueryArgs>(c).flags.tex);
         }},
        {{"--steps", "query", "--steps", "x"},
         {},
         [](const Cli& c) {
             EXPECT_TRUE(c.flags.steps);
             EXPECT_TRUE(command_as<QueryArgs>(c).flags.steps);
         }},
        {{"query", "x", "--steps", "--effort", "deep"},
         {},
         [](const Cli& c) {
             EXPECT_TRUE(command_as<QueryArgs>(c).flags.steps);
             EXPECT_EQ(command_as<QueryArgs>(c).flags.effort, level(protocol::Effort::deep));
         }},
        {{"tui", "--math", "linear"},
         {},
         [](const Cli& c) { EXPECT_EQ(command_as<TuiArgs>(c).flags.math, MathStyle::linear); }},
        {{"repl"}, {}, [](const Cli& c) { EXPECT_EQ(command_as<TuiArgs>(c), TuiArgs{}); }},
        {{"fn", "sin"}, {}, [](const Cli& c) { EXPECT_EQ(command_as<FunctionsArgs>(c).search, "sin"); }},
        {{"fn"}, {}, [](const Cli& c) { EXPECT_EQ(command_as<FunctionsArgs>(c), FunctionsArgs{}); }},
        {{"functions", "--limit", "5", "--all", "--category", "trig"},
         {},
         [](const Cli& c) {
             const auto& f = command_as<FunctionsArgs>(c);
             EXPECT_EQ(f.limit, 5u);
             EXPECT_TRUE(f.all);
             EXPECT_EQ(f.category, "trig");
         }},
        {{"init", "--list"}, {}, [](const Cli& c) { EXPECT_TRUE(command_as<SetupArgs>(c).list); }},
        {{"config", "init"},
         {},
         [](const Cli& c) {
             EXPECT_TRUE(std::holds_alternative<ConfigCommand::Init>(command_as<ConfigCommand>(c).value));
         }},
        {{"batch", "queries.txt", "--steps", "--fail-fast"},
         {},
         [](const Cli& c) {
             const auto& b = command_as<BatchArgs>(c);
             EXPECT_EQ(b.file, "queries.txt");
             EXPECT_TRUE(b.flags.steps);
             EXPECT_TRUE(b.fail_fast);
             EXPECT_FALSE(b.annotate);
         }},
        {{"batch"}, {}, [](const Cli& c) { EXPECT_EQ(command_as<BatchArgs>(c), BatchArgs{}); }},
        {{"ask"}, {}, [](const Cli& c) { EXPECT_EQ(command_as<AskArgs>(c), AskArgs{}); }},
        {{"ask", "--image", "p.png"},
         {},
         [](const Cli& c) {
             EXPECT_EQ(command_as<AskArgs>(c).image, "p.png");
             EXPECT_FALSE(command_as<AskArgs>(c).text);
         }},
        {{"ask", "--show", "summary,cost", "--show", "tex", "why?"},
         {},
         [](const Cli& c) {
             EXPECT_EQ(command_as<AskArgs>(c).show, (std::vector{AskPart::summary, AskPart::cost, AskPart::tex}));
             EXPECT_EQ(command_as<AskArgs>(c).text, "why?");
         }},
        {{"setup", "-a", "one", "-a", "two", "--agent", "three"},
         {},
         [](const Cli& c) {
             EXPECT_EQ(command_as<SetupArgs>(c).agents, (std::vector<std::string>{"one", "two", "three"}));
         }},
        {{"setup", "-a", "codex", "-a", "cursor", "--yes"},
         {},
         [](const Cli& c) {
             SetupArgs want;
             want.agents = {"codex", "cursor"};
             want.yes = true;
             EXPECT_EQ(command_as<SetupArgs>(c), want);
         }},
        {{"setup", "--skill", "--no-skill"},
         {},
         [](const Cli& c) {
             EXPECT_TRUE(command_as<SetupArgs>(c).no_skill);
             EXPECT_FALSE(command_as<SetupArgs>(c).skill);
         }},
        {{"setup", "--no-skill", "--skill", "--mcp", "--no-mcp"},
         {},
         [](const Cli& c) {
             const auto& s = command_as<SetupArgs>(c);
             EXPECT_TRUE(s.skill && !s.no_skill && s.no_mcp && !s.mcp);
         }},
        {{"setup", "--refresh"}, {}, [](const Cli& c) { EXPECT_TRUE(command_as<SetupArgs>(c).refresh); }},
        {{"login", "--name", "laptop"}, {}, [](const Cli& c) { EXPECT_EQ(command_as<LoginArgs>(c).name, "laptop"); }},
        {{"check-step", "q", "--candidate=-x", "--depth", "value", "--effort", "quick"},
         {},
         [](const Cli& c) {
             const auto& s = command_as<CheckStepArgs>(c);
             EXPECT_EQ(s.candidate, "-x");
             EXPECT_EQ(s.depth, protocol::StepCheckDepth::value);
             EXPECT_EQ(s.effort, level(protocol::Effort::quick));
             EXPECT_FALSE(s.state);
         }},
        {{"check-step", "q", "--candidate", "c", "--depth", "form"},
         {},
         [](const Cli& c) { EXPECT_EQ(command_as<CheckStepArgs>(c).depth, protocol::StepCheckDepth::form); }},
        {{"guide"}, {}, [](const Cli& c) { EXPECT_EQ(command_as<GuideArgs>(c).level, GuideLevel::short_); }},
        {{"guide", "--level", "full"},
         {},
         [](const Cli& c) { EXPECT_EQ(command_as<GuideArgs>(c).level, GuideLevel::full); }},
        {{"usage", "--months", "--limit", "6"},
         {},
         [](const Cli& c) {
             EXPECT_TRUE(command_as<UsageArgs>(c).months);
             EXPECT_EQ(command_as<UsageArgs>(c).limit, 6u);
         }},
        {{"usage", "--months"}, {}, [](const Cli& c) { EXPECT_FALSE(command_as<UsageArgs>(c).limit); }},
        {{"usage", "--limit", "0"}, {}, [](const Cli& c) { EXPECT_EQ(command_as<UsageArgs>(c).limit, 0u); }},
        {{"usage", "--limit", "4294967295"},
         {},
         [](const Cli& c) { EXPECT_EQ(command_as<UsageArgs>(c).limit, 4294967295u); }},
        {{"update", "--version", "0.2.0", "-y"},
         {},
         [](const Cli& c) {
             EXPECT_EQ(command_as<UpdateArgs>(c).version, "0.2.0");
             EXPECT_TRUE(command_as<UpdateArgs>(c).yes);
         }},
        {{"keys", "revoke", "K1"},
         {},
         [](const Cli& c) { EXPECT_EQ(std::get<KeysCommand::Revoke>(command_as<KeysCommand>(c).value).id, "K1"); }},
        {{"config", "set", "ui.theme", "dark"},
         {},
         [](const Cli& c) {
             const auto& s = std::get<ConfigCommand::Set>(command_as<ConfigCommand>(c).value);
             EXPECT_EQ(s.key, "ui.theme");
             EXPECT_EQ(s.value, "dark");
         }},
        {{"completions", "fish"},
         {},
         [](const Cli& c) { EXPECT_EQ(command_as<CompletionsArgs>(c).shell, CompletionShell::fish); }},
        {{"schema"}, {}, [](const Cli& c) { EXPECT_FALSE(command_as<SchemaArgs>(c).target); }},
        {{"schema", "me"}, {}, [](const Cli& c) { EXPECT_EQ(command_as<SchemaArgs>(c).target, SchemaTarget::me); }},
        {{"license"}, {}, [](const Cli& c) { EXPECT_EQ(c.command->name(), "license"); }},
        {{"doctor"}, {}, [](const Cli& c) { EXPECT_EQ(c.command->name(), "doctor"); }},
        {{"logout"}, {}, [](const Cli& c) { EXPECT_EQ(c.command->name(), "logout"); }},
    };
    for (const auto& tc : cases) {
        std::string line;
        for (const auto& w : tc.words) line += w + ' ';
        SCOPED_TRACE(line);
        auto cli = parse_line(tc.words, tc.env);
        ASSERT_TRUE(cli.has_value()) << localize_parse_error(cli.error(), nullptr);
        tc.check(*cli);
    }
}

struct RefusedLine {
    std::vector<std::string> words;
    Env env;
    ErrorKind kind;
    /// The message without styles, or a part of it.
    std::string message;
};

TEST(CliRecords, RefusedCommandLines) {
    const std::string seconds_of = "is not a number of seconds above 0";
    const std::vector<RefusedLine> cases = {
        {{"x^2", "y"}, {}, ErrorKind::unknown_argument, "unexpected argument 'y' found"},
        {{"-x"}, {}, ErrorKind::unknown_argument, "unexpected argument '-x' found"},
        {{"query", "-V"}, {}, ErrorKind::unknown_argument, "'-V'"},
        {{"--json", "--json", "x"},
         {},
         ErrorKind::argument_conflict,
         "the argument '--json' cannot be used multiple times"},
        {{"--output", "text", "--output", "json"}, {}, ErrorKind::argument_conflict, "cannot be used multiple times"},
        {{"x", "--steps", "--steps"}, {}, ErrorKind::argument_conflict, "'--steps' cannot be used multiple times"},
        {{"x", "--detail", "brief", "--detail", "full"}, {}, ErrorKind::argument_conflict, "multiple times"},
        {{"--timeout", "0", "x"},
         {},
         ErrorKind::value_validation,
         "invalid value '0' for '--timeout <SECONDS>': `0` is not a number of seconds above 0"},
        {{"--timeout=-5", "x"}, {}, ErrorKind::value_validation, "`-5` " + seconds_of},
        {{"--timeout", "18446744073709551616", "x"},
         {},
         ErrorKind::value_validation,
         "`18446744073709551616` " + seconds_of},
        {{"--timeout", "1.5", "x"}, {}, ErrorKind::value_validation, "`1.5` " + seconds_of},
        {{"--timeout", " 5", "x"}, {}, ErrorKind::value_validation, "` 5` " + seconds_of},
        {{"whoami"}, {{"TESSARIN_TIMEOUT", "0"}}, ErrorKind::value_validation, "`0` " + seconds_of},
        {{"--wait", "abc", "x"}, {}, ErrorKind::value_validation, "invalid digit found in string"},
        {{"--wait=-1", "x"}, {}, ErrorKind::value_validation, "': invalid digit found in string"},
        {{"--output", "JSON"},
         {},
         ErrorKind::invalid_value,
         "invalid value 'JSON' for '--output <FORMAT>'\n  [possible values: auto, text, rich, markdown, json]"},
        {{"--output="},
         {},
         ErrorKind::invalid_value,
         "a value is required for '--output <FORMAT>' but none was supplied"},
        {{"x"},
         {{"TESSARIN_OUTPUT", "yaml"}},
         ErrorKind::invalid_value,
         "invalid value 'yaml' for '--output <FORMAT>'"},
        {{"x", "--alternatives", "0"},
         {},
         ErrorKind::value_validation,
         "`0` is not a number of other methods, from 1 to 2"},
        {{"x", "--alternatives", "3"}, {}, ErrorKind::value_validation, "from 1 to 2"},
        {{"x", "--alternatives", "256"}, {}, ErrorKind::value_validation, "`256` is not a number of other methods"},
        {{"x", "--format", "TeX"}, {}, ErrorKind::value_validation, "unknown format `TeX`: expected input or tex"},
        {{"x", "--format", "input, tex"}, {}, ErrorKind::value_validation, "unknown format ` tex`"},
        {{"x", "--format", "input,"}, {}, ErrorKind::value_validation, "unknown format ``"},
        {{"x", "--effort", "Deep"},
         {},
         ErrorKind::value_validation,
         "unknown effort `Deep`: expected quick, standard, deep, exhaustive or a whole number of credits"},
        {{"x", "--effort", "4294967296"}, {}, ErrorKind::value_validation, "unknown effort `4294967296`"},
        {{"x", "--effort=-1"}, {}, ErrorKind::value_validation, "unknown effort `-1`"},
        {{"x", "--effort", "300 "}, {}, ErrorKind::value_validation, "unknown effort `300 `"},
        {{"x", "--detail"}, {}, ErrorKind::invalid_value, "a value is required for '--detail <LEVEL>'"},
        {{"x", "--detail", "ful"}, {}, ErrorKind::invalid_value, "invalid value 'ful' for '--detail <LEVEL>'"},
        {{"x", "--show", "result,foo"}, {}, ErrorKind::invalid_value, "invalid value 'foo'"},
        {{"x", "--math", "Linear"}, {}, ErrorKind::invalid_value, "[possible values: auto, linear]"},
        {{"check", "x", "--steps"}, {}, ErrorKind::unknown_argument, "'--steps'"},
        {{"ask", "x", "--steps"}, {}, ErrorKind::unknown_argument, "'--steps'"},
        {{"ask", "--show", "summary,steps"}, {}, ErrorKind::invalid_value, "invalid value 'steps'"},
        {{"setup", "--agents", "x"}, {}, ErrorKind::unknown_argument, "'--agents'"},
        {{"setup", "--skill", "--skill"}, {}, ErrorKind::argument_conflict, "cannot be used multiple times"},
        {{"login", "--name", "laptop", "--with-token"}, {}, ErrorKind::argument_conflict, "cannot be used with"},
        {{"login", "--with-token", "--name", "laptop"}, {}, ErrorKind::argument_conflict, "cannot be used with"},
        {{"check-step", "integrate(x, x)"},
         {},
         ErrorKind::missing_required_argument,
         "the following required arguments were not provided:\n  --candidate <LINE>"},
        {{"check-step", "q", "--candidate", "-x"},
         {},
         ErrorKind::invalid_value,
         "a value is required for '--candidate <LINE>'"},
        {{"guide", "full"}, {}, ErrorKind::unknown_argument, "'full'"},
        {{"guide", "--level", "long"}, {}, ErrorKind::invalid_value, "[possible values: short, full]"},
        {{"usage", "--months", "6"}, {}, ErrorKind::unknown_argument, "'6'"},
        {{"usage", "--limit", "4294967296"}, {}, ErrorKind::value_validation, "number too large to fit in target type"},
        {{"usage", "--limit="}, {}, ErrorKind::value_validation, "cannot parse integer from empty string"},
        {{"usage", "--limit", "12a"}, {}, ErrorKind::value_validation, "invalid digit found in string"},
        {{"usage", "--limit=-1"}, {}, ErrorKind::value_validation, "invalid digit found in string"},
        {{"usage", "--limit=+"}, {}, ErrorKind::value_validation, "invalid digit found in string"},
        {{"usage", "--limit=-"}, {}, ErrorKind::value_validation, "invalid digit found in string"},
        {{"usage", "--limit", "99999999999a"}, {}, ErrorKind::value_validation, "number too large"},
        {{"usage", "--limit", "a99999999999"}, {}, ErrorKind::value_validation, "invalid digit"},
        {{"functions", "--limit", "-5"}, {}, ErrorKind::invalid_value, "a value is required for '--limit <N>'"},
        {{"functions", "--limit=-5"}, {}, ErrorKind::value_validation, "invalid digit found in string"},
        {{"functions", "--limit", "18446744073709551616"},
         {},
         ErrorKind::value_validation,
         "number too large to fit in target type"},
        {{"keys", "revoke"}, {}, ErrorKind::missing_required_argument, "\n  <ID>"},
        {{"keys", "create"}, {}, ErrorKind::invalid_subcommand, "unrecognized subcommand 'create'"},
        {{"keys", "--json"},
         {},
         ErrorKind::missing_subcommand,
         "'tessarin keys' requires a subcommand but one was not provided\n  [subcommands: list, revoke, help]"},
        {{"config", "set", "ui.theme"}, {}, ErrorKind::missing_required_argument, "<VALUE>"},
        {{"config", "set", "a", "b", "c"}, {}, ErrorKind::unknown_argument, "'c'"},
        {{"completions"}, {}, ErrorKind::missing_required_argument, "<SHELL>"},
        {{"completions", "cmd"},
         {},
         ErrorKind::invalid_value,
         "[possible values: bash, elvish, fish, powershell, zsh]"},
        {{"check", "x", "y"}, {}, ErrorKind::unknown_argument, "'y'"},
        {{"q"}, {}, ErrorKind::missing_required_argument, "<QUERY>"},
        {{"x", "\xff"}, {}, ErrorKind::unknown_argument, "'\xef\xbf\xbd'"},
        {{"--api-url", "\xff"}, {}, ErrorKind::invalid_utf8, "invalid UTF-8 was detected in one or more arguments"},
        {{"--timeout", "\xff"}, {}, ErrorKind::invalid_utf8, "invalid UTF-8"},
        {{"--output", "\xff"}, {}, ErrorKind::invalid_value, "invalid value '\xef\xbf\xbd'"},
    };
    for (const auto& tc : cases) {
        std::string line;
        for (const auto& w : tc.words) line += w + ' ';
        SCOPED_TRACE(line);
        auto cli = parse_line(tc.words, tc.env);
        ASSERT_FALSE(cli.has_value());
        EXPECT_EQ(cli.error().kind, tc.kind);
        EXPECT_NE(localize_parse_error(cli.error(), nullptr).find(tc.message), std::string::npos)
            << localize_parse_error(cli.error(), nullptr);
    }
}

TEST(CliRecords, HelpAndVersionAreRequests) {
    for (const auto& words : std::vector<std::vector<std::string>>{
             {"--help"}, {"-h"}, {"help"}, {"help", "query"}, {"keys", "--help"}, {"--json", "--help"}}) {
        auto cli = parse_line(words);
        ASSERT_FALSE(cli.has_value());
        EXPECT_EQ(cli.error().kind, ErrorKind::display_help);
    }
    auto version = parse_line({"--version"});
    ASSERT_FALSE(version.has_value());
    EXPECT_EQ(version.error().kind, ErrorKind::display_version);
    EXPECT_EQ(version.error().message->plain(), "tessarin " + version_text() + "\n");
    EXPECT_TRUE(version_text().starts_with("0.1.1 ("));
    EXPECT_TRUE(version_text().ends_with(", x86_64-unknown-linux-gnu)"));

    for (const auto& words : std::vector<std::vector<std::string>>{{}, {"keys"}, {"config"}}) {
        auto cli = parse_line(words);
        ASSERT_FALSE(cli.has_value());
        EXPECT_EQ(cli.error().kind, ErrorKind::display_help_on_missing_argument_or_subcommand);
    }
}

// A definition and records that disagree are reported as usage errors.
TEST(CliRecords, ReadBackOfMissingFieldsIsAUsageError) {
    ArgMatches empty;
    auto flags = QueryFlags::from_parse_result(empty);
    ASSERT_FALSE(flags);
    EXPECT_EQ(flags.error().kind, ErrorKind::missing_required_argument);
    EXPECT_EQ(flags.error().message->plain(), "the following required argument was not provided: steps");

    auto cmd = ParsedCommand::from_parse_result(empty);
    ASSERT_FALSE(cmd);
    EXPECT_EQ(cmd.error().kind, ErrorKind::missing_subcommand);

    ArgMatches root;
    root.set_subcommand("batch", ArgMatches{});
    auto batch = ParsedCommand::from_parse_result(root);
    ASSERT_FALSE(batch);
    EXPECT_EQ(batch.error().message->plain(), "the following required argument was not provided: steps");

    ArgMatches unknown;
    unknown.set_subcommand("frobnicate", ArgMatches{});
    auto other = ParsedCommand::from_parse_result(unknown);
    ASSERT_FALSE(other);
    EXPECT_EQ(other.error().kind, ErrorKind::invalid_subcommand);
    EXPECT_EQ(other.error().message->plain(), "the subcommand 'frobnicate' wasn't recognized");
}

}  // namespace
}  // namespace tessarin::cli
