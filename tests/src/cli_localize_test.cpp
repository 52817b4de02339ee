// Refused command lines in the catalogue's words: the message of each kind of
// error, the block and hint on stderr, and the JSON form.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "src/cli/definition.hpp"
#include "protocol/error.hpp"
#include "src/cli/error_report.hpp"
#include "src/cli/option_values.hpp"
#include "tests/src/cli_toy_tree.hpp"

namespace tessarin::cli {
namespace {

using testing::Env;
using testing::env_lookup;

// Builds an error by hand, without a parse, so a message can be tested for contexts in any mix.
// Only the kind and the context pairs are set here; a case that needs a ready-made message or an
// underlying source adds it to the returned value.
ParseError make(ErrorKind kind, std::vector<std::pair<ContextKind, ContextValue>> context = {}) {
    ParseError e;
    e.kind = kind;
    e.context = std::move(context);
    return e;
}

using CK = ContextKind;
using Strings = std::vector<std::string>;

// One row of the message table. `name` serves only the failure trace, while `expected` is the
// whole text, so a line break or the two-space indent of a list is part of what is compared.
struct MessageCase {
    const char* name;
    ParseError error;
    std::string expected;
};

TEST(CliLocalize, MessageOfEveryKind) {
    // The base for two rows. The source's own text is appended after a colon, so `0` shows up
    // twice in the result: once as the quoted value from the context and once inside the reason.
    auto with_source = make(ErrorKind::value_validation, {{CK::invalid_arg, std::string{"--timeout <SECONDS>"}},
                                                          {CK::invalid_value, std::string{"0"}}});
    with_source.source = std::make_shared<ParseText>(Text::message("help-error-seconds").arg("text", "0"));
    // The copy keeps the kind and the context, and the next line gives it a new source pointer.
    // That leaves `with_source` with its catalogue reason, so the two rows differ only in where
    // the reason comes from.
    auto plain_source = with_source;
    plain_source.source = std::make_shared<NumberError>(NumberErrorKind::invalid_digit);
    // This error carries a ready-made message, yet its row expects "unknown cause": the localised
    // text of this kind doesn't pick up `message`. Code that wants to show the help has to read
    // the message itself.
    auto help_nothing = make(ErrorKind::display_help_on_missing_argument_or_subcommand);
    help_nothing.message = term::StyledStr{"the help"};
    // With no context to build a sentence from, the text of this error is its source's text alone,
    // with no lead-in.
    auto io = make(ErrorKind::io);
    io.source = std::make_shared<NumberError>(NumberErrorKind::empty);

    // Neighbouring rows differ in one context entry to pin the choice of sentence. An empty
    // invalid value turns "invalid value" into "a value is required", and an empty valid list
    // drops the bracketed line. In the conflict rows a prior argument equal to the invalid one
    // gives "multiple times", another string names it, a list puts one per line, and no entry
    // gives the vague ending. The verb follows the actual count: 1 gives "was", 0 and 2 give
    // "were".
    const std::vector<MessageCase> cases = {
        {"invalid value",
         make(ErrorKind::invalid_value, {{CK::invalid_arg, std::string{"--output <FORMAT>"}},
                                         {CK::invalid_value, std::string{"yaml"}},
                                         {CK::valid_value, Strings{"auto", "text", "json"}}}),
         "invalid value 'yaml' for '--output <FORMAT>'\n  [possible values: auto, text, json]"},
        {"empty value",
         make(ErrorKind::invalid_value, {{CK::invalid_arg, std::string{"--output <FORMAT>"}},
                                         {CK::invalid_value, std::string{}},
                                         {CK::valid_value, Strings{"auto"}}}),
         "a value is required for '--output <FORMAT>' but none was supplied\n  [possible values: auto]"},
        {"value with spaces, no list",
         make(ErrorKind::invalid_value, {{CK::invalid_arg, std::string{"--x"}},
                                         {CK::invalid_value, std::string{"a b"}},
                                         {CK::valid_value, Strings{}}}),
         "invalid value 'a b' for '--x'"},
        {"check with reason", with_source,
         "invalid value '0' for '--timeout <SECONDS>': `0` is not a number of seconds above 0"},
        {"check with plain reason", plain_source,
         "invalid value '0' for '--timeout <SECONDS>': invalid digit found in string"},
        {"check without reason",
         make(ErrorKind::value_validation,
              {{CK::invalid_arg, std::string{"--a"}}, {CK::invalid_value, std::string{"v"}}}),
         "invalid value 'v' for '--a'"},
        {"unknown argument", make(ErrorKind::unknown_argument, {{CK::invalid_arg, std::string{"--jsn"}}}),
         "unexpected argument '--jsn' found"},
        {"unknown subcommand", make(ErrorKind::invalid_subcommand, {{CK::invalid_subcommand, std::string{"create"}}}),
         "unrecognized subcommand 'create'"},
        {"no equals", make(ErrorKind::no_equals, {{CK::invalid_arg, std::string{"--a"}}}),
         "equal sign is needed when assigning values to '--a'"},
        {"too many",
         make(ErrorKind::too_many_values,
              {{CK::invalid_arg, std::string{"--json"}}, {CK::invalid_value, std::string{"x"}}}),
         "unexpected value 'x' for '--json' found; no more were expected"},
        {"too few, one",
         make(ErrorKind::too_few_values, {{CK::invalid_arg, std::string{"--a"}},
                                          {CK::actual_num_values, std::int64_t{1}},
                                          {CK::min_values, std::int64_t{3}}}),
         "3 values required by '--a'; only 1 was provided"},
        {"too few, none",
         make(ErrorKind::too_few_values, {{CK::invalid_arg, std::string{"--a"}},
                                          {CK::actual_num_values, std::int64_t{0}},
                                          {CK::min_values, std::int64_t{3}}}),
         "3 values required by '--a'; only 0 were provided"},
        {"wrong number",
         make(ErrorKind::wrong_number_of_values, {{CK::invalid_arg, std::string{"--a"}},
                                                  {CK::actual_num_values, std::int64_t{2}},
                                                  {CK::expected_num_values, std::int64_t{1}}}),
         "1 values required for '--a' but 2 were provided"},
        {"repeated",
         make(ErrorKind::argument_conflict,
              {{CK::invalid_arg, std::string{"--json"}}, {CK::prior_arg, std::string{"--json"}}}),
         "the argument '--json' cannot be used multiple times"},
        {"conflict",
         make(ErrorKind::argument_conflict,
              {{CK::invalid_arg, std::string{"--name <NAME>"}}, {CK::prior_arg, std::string{"--with-token"}}}),
         "the argument '--name <NAME>' cannot be used with '--with-token'"},
        {"conflict list",
         make(ErrorKind::argument_conflict,
              {{CK::invalid_arg, std::string{"--a"}}, {CK::prior_arg, Strings{"--b", "--c"}}}),
         "the argument '--a' cannot be used with:\n  --b\n  --c"},
        {"conflict empty list",
         make(ErrorKind::argument_conflict, {{CK::invalid_arg, std::string{"--a"}}, {CK::prior_arg, Strings{}}}),
         "the argument '--a' cannot be used with:"},
        {"conflict others", make(ErrorKind::argument_conflict, {{CK::invalid_arg, std::string{"--a"}}}),
         "the argument '--a' cannot be used with one or more of the other specified arguments"},
        {"subcommand conflict",
         make(ErrorKind::argument_conflict,
              {{CK::invalid_subcommand, std::string{"s"}}, {CK::prior_arg, std::string{"--b"}}}),
         "the subcommand 's' cannot be used with '--b'"},
        {"subcommand conflict others", make(ErrorKind::argument_conflict, {{CK::invalid_subcommand, std::string{"s"}}}),
         "the subcommand 's' cannot be used with one or more of the other specified arguments"},
        {"conflict without values", make(ErrorKind::argument_conflict),
         "an argument cannot be used with one or more of the other specified arguments"},
        {"missing three",
         make(ErrorKind::missing_required_argument, {{CK::invalid_arg, Strings{"<A>", "<B>", "--c <C>"}}}),
         "the following required arguments were not provided:\n  <A>\n  <B>\n  --c <C>"},
        {"missing subcommand",
         make(ErrorKind::missing_subcommand, {{CK::invalid_subcommand, std::string{"tessarin keys"}},
                                              {CK::valid_subcommand, Strings{"list", "revoke"}}}),
         "'tessarin keys' requires a subcommand but one was not provided\n  [subcommands: list, revoke]"},
        {"utf8", make(ErrorKind::invalid_utf8), "invalid UTF-8 was detected in one or more arguments"},
        {"fallback", make(ErrorKind::invalid_value), "one of the values isn't valid for an argument"},
        {"fallback ready-made", ParseError::with_message(ErrorKind::missing_required_argument, "own"),
         "one or more required arguments were not provided"},
        {"help on nothing", help_nothing, "unknown cause"},
        {"io with source", io, "cannot parse integer from empty string"},
    };
    for (const auto& c : cases) {
        // The expectation below doesn't stop the loop, so the row name is what tells several
        // failures apart.
        SCOPED_TRACE(c.name);
        // Null styles ask for text without escape codes, which lets the table hold plain strings.
        EXPECT_EQ(localize_parse_error(c.error, nullptr), c.expected);
    }
}

TEST(CliLocalize, StylesWrapOnlyTheValues) {
    const Styles st = parse_error_styles();
    // The quotes belong to the sentence and stay outside the yellow, so the colour starts after
    // the opening quote and is reset before the closing one.
    EXPECT_EQ(localize_parse_error(make(ErrorKind::unknown_argument, {{CK::invalid_arg, std::string{"--jsn"}}}), &st),
              "unexpected argument '\x1b[33m--jsn\x1b[0m' found");
    // Every value is coloured and reset on its own, which leaves the comma between them unstyled.
    // The second argument is the indent that follows the line break.
    EXPECT_EQ(join_values_arg(&st, "  ", "help-error-possible-values", {"a", "b"}),
              "\n  [possible values: \x1b[32ma\x1b[0m, \x1b[32mb\x1b[0m]");
    EXPECT_EQ(join_values_arg(nullptr, "  ", "help-error-possible-values", {"text"}), "\n  [possible values: text]");
    // Bold and red are two sequences in this order, not one combined code. The other tests that
    // look for a coloured label spell out the same bytes.
    EXPECT_EQ(st.error.start(), "\x1b[1m\x1b[31m");
}

// Cuts a text at its line breaks and keeps empty pieces, so blank lines keep their index. A text
// that ends in a line break gives one more empty piece: "a\n" becomes "a" and "".
std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (true) {
        const auto nl = s.find('\n', at);
        // On the last piece `nl` is npos, and `nl - at` is then far larger than what is left.
        // `substr` cuts the length to the end of the string, so this piece needs no case of its
        // own.
        out.push_back(s.substr(at, nl - at));
        // The test comes after the push so that the text behind the last line break is kept as
        // well.
        if (nl == std::string::npos) break;
        at = nl + 1;
    }
    return out;
}

// Runs a line that must not yield a normal run and returns what would be printed for it. Requests
// for help or the version arrive by this path too. The same words and environment go to both
// calls, because the output form is worked out from them again and not from the parse.
ParseFailureOutput fail(const std::vector<std::string>& words, const Env& env = {}) {
    auto r = parse_args(words, env_lookup(env));
    EXPECT_FALSE(r.has_value());
    // The expectation above only records the failure, and `r.error()` may not be read while `r`
    // holds a value. An empty output lets the calling test go on to its own checks.
    if (r) return {};
    return parse_failure_output(r.error(), words, env_lookup(env));
}

TEST(CliLocalize, MistypedFlagBlock) {
    const auto out = fail({"--jsn"});
    ASSERT_TRUE(out.block);
    EXPECT_EQ(out.exit_code, 2);
    const auto lines = split(out.block->plain());
    // Stops the test here if the block is shorter, since the lines below index up to 7.
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[0], "error: unexpected argument '--jsn' found");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "  tip: a similar argument exists: '--json'");
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[4], "Usage: tessarin [OPTIONS] [QUERY] [COMMAND]");
    EXPECT_EQ(lines[5], "");
    EXPECT_EQ(lines[6], "For more information, try '--help'.");
    // The last expected entry is the empty piece that `split` yields after the final line break,
    // so the block ends its last line properly.
    EXPECT_EQ(lines[7], "");
    EXPECT_EQ(out.hint_line, "hint: see `tessarin --help` for the options\n");
    // With colour the label is bold red and the offending word yellow.
    EXPECT_TRUE(out.block->ansi.starts_with("\x1b[1m\x1b[31merror:\x1b[0m unexpected argument '\x1b[33m--jsn\x1b[0m'"));
}

TEST(CliLocalize, HintsByShapeOfTheError) {
    // A `hint` of nullopt means that no hint line may be produced, which is a different demand
    // from an empty one.
    struct Case {
        std::vector<std::string> words;
        std::optional<std::string> hint;
    };
    const std::string quote = "hint: quote the whole query so it is one argument: tessarin 'integrate(x, x)'\n";
    const std::string dash = "hint: a query that starts with `-` goes after `--`: tessarin -- '-x + 1'\n";
    const std::string flag = "hint: see `tessarin --help` for the options\n";
    // The words decide the hint, not just the error kind. Two free words look like a query that
    // the shell split. `-x` and `--foo.bar` are taken for queries, whereas `--foo=12` is taken for
    // a mistyped option. An unknown flag below `query` still gets the options hint, but below
    // `keys list` it gets none. `create` is explained under `keys` only, not under `config`.
    const std::vector<Case> cases = {
        {{"integrate(x,", "x)"}, quote},
        {{"-x"}, dash},
        {{"--foo.bar"}, dash},
        {{"--foo=12"}, flag},
        {{"query", "x", "--bogus"}, flag},
        {{"keys", "list", "--bogus"}, std::nullopt},
        {{"check", "x", "y"}, std::nullopt},
        {{"keys", "create"},
         "hint: API keys are created on the web, on the Account page (https://tessarin.example/account); the CLI lists "
         "and revokes them: `tessarin keys list`, `tessarin keys revoke ID`\n"},
        {{"config", "create"}, std::nullopt},
        {{"--timeout", "0", "x"}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.front());
        const auto out = fail(c.words);
        EXPECT_EQ(out.hint_line, c.hint);
        // No row asks for JSON in its words and the environment is empty, so a JSON form here
        // would mean wrong detection.
        EXPECT_FALSE(out.json);
    }
}

TEST(CliLocalize, JsonModeDetection) {
    struct Case {
        std::vector<std::string> words;
        Env env;
        bool json;
    };
    // The parse has failed by the time the form is chosen, so it is read from the raw words.
    // `json` must match in case, both in the option and in the variable, and `--json` behind `--`
    // is an ordinary word. The row with `--output text` and the variable set to `json` expects
    // JSON: naming another format doesn't cancel the variable.
    const std::vector<Case> cases = {
        {{"--json", "--bogus"}, {}, true},
        {{"--bogus", "--output", "json"}, {}, true},
        {{"--bogus", "--output=json"}, {}, true},
        {{"--bogus", "--output", "JSON"}, {}, false},
        {{"--bogus", "--", "--json"}, {}, false},
        {{"--bogus", "--output", "text"}, {{"TESSARIN_OUTPUT", "json"}}, true},
        {{"--bogus"}, {{"TESSARIN_OUTPUT", "JSON"}}, false},
        {{"--bogus"}, {}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_error_json_mode(c.words, env_lookup(c.env)), c.json) << c.words.back();
}

TEST(CliLocalize, JsonForm) {
    // `--json` stands after the word that is refused, so the form can't depend on how far the
    // parser got.
    const auto unknown = fail({"keys", "list", "--bogus", "--json"});
    ASSERT_TRUE(unknown.json);
    EXPECT_FALSE(unknown.block);
    EXPECT_EQ(unknown.exit_code, 2);
    EXPECT_EQ(unknown.json->code, protocol::ErrorCode::invalid_request);
    EXPECT_EQ(unknown.json->message, "unexpected argument '--bogus' found");
    // The text form has no hint line for an unknown flag below `keys list`, as the hint table
    // shows, but the JSON form falls back to this general one. JSON hints also lack the "hint: "
    // label and the line break.
    EXPECT_EQ(unknown.json->hint, "see `tessarin --help`");
    EXPECT_FALSE(unknown.json->details);
    // The one-line form joins message and hint, with the hint in brackets.
    EXPECT_EQ(unknown.json_line, "error: unexpected argument '--bogus' found (hint: see `tessarin --help`)");

    const auto flag = fail({"--jsn", "--json"});
    ASSERT_TRUE(flag.json);
    EXPECT_EQ(flag.json->hint, "see `tessarin --help` for the options");

    // Only the first line of a message of several lines.
    const auto missing = fail({"--json", "check-step", "q"});
    ASSERT_TRUE(missing.json);
    // The text block would name the missing arguments on the lines that follow; here the message
    // ends with the colon.
    EXPECT_EQ(missing.json->message, "the following required arguments were not provided:");

    // The root help for a run without arguments has no localisable context.
    auto bare = parse_args(std::vector<std::string>{}, env_lookup({}));
    ASSERT_FALSE(bare);
    const std::vector<std::string> json_words{"--json"};
    // The words passed here differ on purpose from the ones parsed. An empty line produces the
    // help error, and `--json` in this call alone selects the form it is rendered in.
    const auto bare_json = parse_failure_output(bare.error(), json_words, env_lookup({}));
    ASSERT_TRUE(bare_json.json);
    EXPECT_EQ(bare_json.json->message, "unknown cause");
}

TEST(CliLocalize, RequestsAndReadyMadeMessages) {
    // A request for help is not a failure: it goes to stdout with exit code 0, and `--json` on the
    // line doesn't turn it into an error object.
    const auto help = fail({"--help", "--json"});
    EXPECT_EQ(help.exit_code, 0);
    ASSERT_TRUE(help.stdout_text);
    EXPECT_TRUE(help.stdout_text->plain().starts_with(
        "Symbolic math from the terminal, for humans and agents\n\nUsage: tessarin"));
    EXPECT_FALSE(help.json);

    const auto version = fail({"--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.stdout_text->plain(), "tessarin " + version_text() + "\n");

    // No arguments at all: the root help on stderr, exit code 2, no hint.
    const auto bare = fail({});
    EXPECT_EQ(bare.exit_code, 2);
    ASSERT_TRUE(bare.block);
    EXPECT_FALSE(bare.stdout_text);
    EXPECT_FALSE(bare.hint_line);
    EXPECT_TRUE(bare.block->plain().starts_with("Symbolic math from the terminal"));

    const auto keys = fail({"keys"});
    // A command that needs a subcommand acts like the bare root: its own help goes to the error
    // block and the exit code is 2.
    EXPECT_EQ(keys.exit_code, 2);
    EXPECT_TRUE(keys.block->plain().starts_with("List and revoke API keys"));

    const ParseError own = ParseError::with_message(ErrorKind::missing_required_argument,
                                                    "the following required argument was not provided: steps");
    const auto text = parse_failure_output(own, {}, env_lookup({}));
    // An exact match, because an error with a ready-made message and no context gets only the
    // label and a line break, with no usage or tip after it.
    EXPECT_EQ(text.block->plain(), "error: the following required argument was not provided: steps\n");
    const std::vector<std::string> json_words{"--json"};
    const auto json = parse_failure_output(own, json_words, env_lookup({}));
    // The JSON form takes the general text of the kind, so the argument named in the ready-made
    // message is not in it.
    EXPECT_EQ(json.json->message, "one or more required arguments were not provided");
}

TEST(CliLocalize, ValueTipsAndPassAsValue) {
    struct Case {
        std::vector<std::string> words;
        std::string tip;
    };
    // The tips cover more than misspellings: short names such as `pwsh`, a stray leading space and
    // a wrong capital are matched as well. The last row shows that a mistyped subcommand has its
    // own wording.
    const std::vector<Case> cases = {
        {{"--output", "md", "x"}, "  tip: a similar value exists: 'markdown'"},
        {{"--output", "txt", "x"}, "  tip: a similar value exists: 'text'"},
        {{"--output", " json", "x"}, "  tip: a similar value exists: 'json'"},
        {{"x", "--detail", "standart"}, "  tip: a similar value exists: 'standard'"},
        {{"x", "--math", "Linear"}, "  tip: a similar value exists: 'linear'"},
        {{"completions", "pwsh"}, "  tip: a similar value exists: 'powershell'"},
        {{"x", "--show", "step"}, "  tip: a similar value exists: 'steps'"},
        {{"schema", "responses"}, "  tip: a similar value exists: 'response'"},
        {{"keys", "lst"}, "  tip: a similar subcommand exists: 'list'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.back());
        const auto out = fail(c.words);
        ASSERT_TRUE(out.block);
        // The blank line before and the line break after make sure the tip is a paragraph and a
        // complete line; the rest of the block varies by command and is left open.
        EXPECT_NE(out.block->plain().find("\n\n" + c.tip + "\n"), std::string::npos) << out.block->plain();
    }
    // Words that are refused but resemble no listed value closely enough. `JSON` differs from
    // `json` in all four letters, while `Linear` above differs in one of six and does get a tip.
    // The empty value after `--output=` has nothing to compare.
    for (const auto& words : std::vector<std::vector<std::string>>{
             {"--output", "JSON"}, {"--output", "plain"}, {"--output="}, {"x", "--math", "latex"}}) {
        const auto out = fail(words);
        EXPECT_EQ(out.block->plain().find("tip:"), std::string::npos) << out.block->plain();
    }
    // An unknown word with a leading dash may have been meant as text, so the tip shows how to
    // pass it behind `--`.
    const auto dash = fail({"check", "-y"});
    EXPECT_NE(dash.block->plain().find("\n\n  tip: to pass '-y' as a value, use '-- -y'\n"), std::string::npos)
        << dash.block->plain();
}

}  // namespace
}  // namespace tessarin::cli
