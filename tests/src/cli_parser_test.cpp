/*
 * Checks how a list of words becomes matches or an error, mostly on a small toy command tree. Two
 * tables carry the bulk: for each row a fresh tree is built with the row's environment, the words
 * are parsed, and the row's callback looks into the result. A definition has to be finished before
 * it can be parsed, a step that copies global options down, adds the built-in help and version and
 * reads the environment. The later tests cover that step: what it refuses, and that finishing only
 * the path taken gives the same results as finishing the whole tree.
 */
#include "src/cli/parser.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "src/cli/error_report.hpp"
#include "src/cli/help.hpp"
#include "tests/src/cli_toy_tree.hpp"

namespace tessarin::cli {
namespace {

using ::testing::ElementsAre;
using testing::Env;
using testing::Format;
using testing::toy_tree;

// The environment goes into the tree and not into `parse`, because its values are stored in the
// definition when that is finished. The tree is local and gone on return, so the checks can only
// use what the result itself holds.
std::expected<ArgMatches, ParseError> run(const std::vector<std::string>& words, const Env& env = {}) {
    const Command root = toy_tree(env);
    return parse(root, words);
}

// Steps one command level down; `sub(sub(m))` reaches `list` in `keys list`. Use it only where the
// row expects a subcommand, since the pointer is dereferenced whatever the check says. An ASSERT
// can't be used because the function returns a value.
const ArgMatches& sub(const ArgMatches& m) {
    EXPECT_NE(m.subcommand_matches(), nullptr);
    return *m.subcommand_matches();
}

// Gives an empty string where no subcommand was chosen, so a wrong result shows as a failed
// comparison and not as a null access.
std::string sub_name(const ArgMatches& m) { return m.subcommand_name() ? *m.subcommand_name() : ""; }

// The marker keeps a missing entry apart from an entry that holds an empty string, which matters
// for rows such as `--output=` where the empty value is the expected one.
std::string text_of(const ParseError& e, ContextKind k) {
    const std::string* s = e.get_as<std::string>(k);
    return s ? *s : "<absent>";
}

// A row that must parse. `name` becomes part of the test's name, so it has to be unique and made
// of letters, digits and underscores. `check` is called without a test for null, so every row here
// needs one.
struct Accepted {
    const char* name;
    std::vector<std::string> words;
    Env env;
    std::function<void(const ArgMatches&)> check;
};

// Empty on purpose: it only ties the row type to the parameterised test.
class ParseAccepts : public ::testing::TestWithParam<Accepted> {};

TEST_P(ParseAccepts, Parses) {
    const auto& c = GetParam();
    auto m = run(c.words, c.env);
    // Has to stop the test, as the next line dereferences the result. The kind is printed as its
    // number, so look it up by position in the enum.
    ASSERT_TRUE(m.has_value()) << "refused with kind " << static_cast<int>(m.error().kind) << ": "
                               << text_of(m.error(), ContextKind::invalid_arg);
    c.check(*m);
}

// Rows that sit side by side often differ in one detail, and the pair states the rule: an option
// given against one from the environment, or the same two flags in either order.
const Accepted kAccepted[] = {
    {"bare_query",
     {"x^2"},
     {},
     [](const ArgMatches& m) {
         EXPECT_EQ(*m.get_one<std::string>("query"), "x^2");
         // Absence is a null pointer throughout: no subcommand here, and no `output` below because
         // that option has neither a default nor a value.
         EXPECT_EQ(m.subcommand_name(), nullptr);
         EXPECT_EQ(*m.get_flag("json"), false);
         // A default can be read like a given value, so only the source tells that nobody typed
         // 15.
         EXPECT_EQ(*m.get_one<std::uint64_t>("wait"), 15u);
         EXPECT_EQ(m.source("wait"), ValueSource::default_value);
         EXPECT_EQ(m.get_one<std::string>("output"), nullptr);
     }},
    {"command_word",
     {"query", "whoami"},
     {},
     [](const ArgMatches& m) {
         EXPECT_EQ(sub_name(m), "query");
         EXPECT_EQ(*sub(m).get_one<std::string>("query"), "whoami");
         // Root and command both have an argument called `query`. The word belongs to the
         // command's level, and the root's own stays unset.
         EXPECT_FALSE(m.contains("query"));
     }},
    {"alias_records_name", {"q", "x"}, {}, [](const ArgMatches& m) { EXPECT_EQ(sub_name(m), "query"); }},
    {"alias_init", {"init"}, {}, [](const ArgMatches& m) { EXPECT_EQ(sub_name(m), "setup"); }},
    {"no_prefix_matching",
     {"quer"},
     {},
     [](const ArgMatches& m) { EXPECT_EQ(*m.get_one<std::string>("query"), "quer"); }},
    {"second_word_not_a_command",
     {"--", "login"},
     {},
     [](const ArgMatches& m) {
         // `login` is a command, but behind `--` words are no longer looked up as commands, so it
         // becomes the query.
         EXPECT_EQ(*m.get_one<std::string>("query"), "login");
         EXPECT_EQ(m.subcommand_name(), nullptr);
     }},
    {"query_then_global", {"x^2", "--json"}, {}, [](const ArgMatches& m) { EXPECT_TRUE(*m.get_flag("json")); }},
    {"global_before_command",
     {"--json", "login"},
     {},
     [](const ArgMatches& m) {
         // A global given before the command has to be readable at both levels, so that code can
         // ask whichever matches it holds.
         EXPECT_TRUE(*m.get_flag("json"));
         EXPECT_TRUE(*sub(m).get_flag("json"));
     }},
    {"global_after_command_stored_at_root",
     {"keys", "list", "--json", "-q"},
     {},
     [](const ArgMatches& m) {
         // The flag was typed two levels down and still shows at the root, with the command line
         // as its source and not a default.
         EXPECT_TRUE(*m.get_flag("json"));
         EXPECT_EQ(m.source("json"), ValueSource::command_line);
         EXPECT_TRUE(*m.get_flag("quiet"));
         EXPECT_TRUE(*sub(sub(m)).get_flag("json"));
     }},
    {"global_on_each_level_deepest_wins",
     {"--output", "text", "keys", "--output", "json", "list"},
     {},
     [](const ArgMatches& m) { EXPECT_EQ(*m.get_one<std::string>("output"), "json"); }},
    {"dash_dash_ends_options",
     {"--", "-x"},
     {},
     [](const ArgMatches& m) { EXPECT_EQ(*m.get_one<std::string>("query"), "-x"); }},
    {"lone_dash_is_a_word", {"-"}, {}, [](const ArgMatches& m) { EXPECT_EQ(*m.get_one<std::string>("query"), "-"); }},
    {"equals_value",
     {"--output=json", "x"},
     {},
     [](const ArgMatches& m) { EXPECT_EQ(*m.get_one<std::string>("output"), "json"); }},
    {"hyphen_value_with_equals",
     {"step", "q", "--candidate=-x"},
     {},
     [](const ArgMatches& m) { EXPECT_EQ(*sub(m).get_one<std::string>("candidate"), "-x"); }},
    {"env_fills_absent_option",
     {"x"},
     {{"TOOL_OUTPUT", "json"}},
     [](const ArgMatches& m) {
         // The source is what separates a value from the environment from a typed one; the next
         // row shows that the typed one wins.
         EXPECT_EQ(*m.get_one<std::string>("output"), "json");
         EXPECT_EQ(m.source("output"), ValueSource::environment);
     }},
    {"option_beats_env",
     {"--output", "text"},
     {{"TOOL_OUTPUT", "json"}},
     [](const ArgMatches& m) { EXPECT_EQ(*m.get_one<std::string>("output"), "text"); }},
    {"env_counts_as_given",
     {},
     {{"TOOL_OUTPUT", "json"}},
     [](const ArgMatches& m) {
         // The same empty line without the variable is refused with the help text. A value from
         // the environment counts as something given, so this one parses, with no query and no
         // command.
         EXPECT_EQ(m.get_one<std::string>("query"), nullptr);
         EXPECT_EQ(m.subcommand_name(), nullptr);
     }},
    {"empty_env_counts_as_unset",
     {"x"},
     {{"TOOL_TIMEOUT", ""}},
     [](const ArgMatches& m) { EXPECT_FALSE(m.contains("timeout")); }},
    {"env_global_seen_in_subcommand",
     {"login"},
     {{"TOOL_TIMEOUT", "7"}},
     [](const ArgMatches& m) { EXPECT_EQ(*sub(m).get_one<std::uint64_t>("timeout"), 7u); }},
    {"delimited_and_repeated",
     {"--format", "tex,input", "--format=tex", "x"},
     {},
     [](const ArgMatches& m) {
         // `tex,input` is split at the comma and the second `--format` adds to the list. Order and
         // duplicates are kept, giving three values.
         EXPECT_THAT(m.get_many<Format>("format"), ElementsAre(Format::tex, Format::input, Format::tex));
     }},
    {"repeatable_short_and_long",
     {"setup", "-a", "one", "-atwo", "--agent", "three"},
     {},
     [](const ArgMatches& m) {
         // Covers the three spellings of a value: as the next word, attached to the short letter,
         // and after the long name. They end up in one list in the order typed.
         EXPECT_THAT(sub(m).get_many<std::string>("agents"), ElementsAre("one", "two", "three"));
     }},
    {"override_last_wins",
     {"setup", "--skill", "--no-skill"},
     {},
     [](const ArgMatches& m) {
         // The later flag of the pair clears the earlier one, so the two together are no conflict.
         // Giving the same flag twice is still refused, as a row of the other table shows.
         EXPECT_FALSE(*sub(m).get_flag("skill"));
         EXPECT_TRUE(*sub(m).get_flag("no_skill"));
     }},
    {"override_other_order",
     {"setup", "--no-skill", "--skill"},
     {},
     [](const ArgMatches& m) {
         // The same two flags in the other order give the opposite result, so it is the order that
         // decides and not a preference for either flag.
         EXPECT_TRUE(*sub(m).get_flag("skill"));
         EXPECT_FALSE(*sub(m).get_flag("no_skill"));
     }},
    {"hidden_still_parses",
     {"setup", "--refresh"},
     {},
     [](const ArgMatches& m) { EXPECT_TRUE(*sub(m).get_flag("refresh")); }},
    {"short_cluster",
     {"setup", "-yq"},
     {},
     [](const ArgMatches& m) {
         // `-yq` stands for two flags of different origin: `yes` belongs to `setup`, while `quiet`
         // is a global and is therefore also found at the root.
         EXPECT_TRUE(*sub(m).get_flag("yes"));
         EXPECT_TRUE(*m.get_flag("quiet"));
     }},
    {"nested_command",
     {"keys", "revoke", "K1"},
     {},
     [](const ArgMatches& m) {
         EXPECT_EQ(sub_name(m), "keys");
         EXPECT_EQ(sub_name(sub(m)), "revoke");
         EXPECT_EQ(*sub(sub(m)).get_one<std::string>("id"), "K1");
     }},
    {"value_zero_allowed_by_plain_number",
     {"--wait", "0", "x"},
     {},
     [](const ArgMatches& m) {
         // Zero passes here because `wait` takes any unsigned number, whereas `--timeout 0` is
         // refused by its own check. The source proves that 0 was typed and not taken for unset.
         EXPECT_EQ(*m.get_one<std::uint64_t>("wait"), 0u);
         EXPECT_EQ(m.source("wait"), ValueSource::command_line);
     }},
    {"optional_positional_absent",
     {"ask", "--image", "p.png"},
     {},
     [](const ArgMatches& m) {
         // A positional that may be left out reads as null; its absence doesn't block the option
         // beside it.
         EXPECT_EQ(sub(m).get_one<std::string>("text"), nullptr);
         EXPECT_EQ(*sub(m).get_one<std::string>("image"), "p.png");
     }},
    {"hyphen_value_where_allowed",
     {"step", "q", "--candidate", "c", "--state", "-x"},
     {},
     [](const ArgMatches& m) { EXPECT_EQ(*sub(m).get_one<std::string>("state"), "-x"); }},
    {"list_default_goes_through_parser",
     {"query", "x"},
     {},
     [](const ArgMatches& m) {
         // The default is a value like any other to the reader, fetched with the same typed call
         // as a given one.
         EXPECT_EQ(*sub(m).get_one<std::string>("detail"), "full");
         EXPECT_EQ(sub(m).source("detail"), ValueSource::default_value);
     }},
    {"list_value_given",
     {"query", "x", "--detail", "brief"},
     {},
     [](const ArgMatches& m) { EXPECT_EQ(*sub(m).get_one<std::string>("detail"), "brief"); }},
    {"root_and_command_keep_own_copies",
     {"--steps", "query", "--steps", "x"},
     {},
     [](const ArgMatches& m) {
         // `steps` is declared separately on the root and on `query`. Each level receives its own
         // flag once, so this isn't a repeated argument.
         EXPECT_TRUE(*m.get_flag("steps"));
         EXPECT_TRUE(*sub(m).get_flag("steps"));
     }},
    {"equals_required_and_given",
     {"ask", "--mode=x"},
     {},
     [](const ArgMatches& m) { EXPECT_EQ(*sub(m).get_one<std::string>("mode"), "x"); }},
    {"raw_path_may_be_invalid_utf8",
     {"ask", "--image", "p\xff.png"},
     {},
     [](const ArgMatches& m) { EXPECT_EQ(*sub(m).get_one<std::string>("image"), "p\xff.png"); }},
};

// Names each test after its row. Without this function the tests would carry bare index numbers,
// which shift whenever a row is inserted.
INSTANTIATE_TEST_SUITE_P(Toy, ParseAccepts, ::testing::ValuesIn(kAccepted),
                         [](const auto& info) { return std::string{info.param.name}; });

// A row that must be refused. The kind is always compared, so `check` may be null when the kind
// says enough.
struct Refused {
    const char* name;
    std::vector<std::string> words;
    Env env;
    ErrorKind kind;
    std::function<void(const ParseError&)> check;
};

class ParseRefuses : public ::testing::TestWithParam<Refused> {};

TEST_P(ParseRefuses, Refuses) {
    const auto& c = GetParam();
    auto m = run(c.words, c.env);
    // Stops before `error()` is read, which is allowed only when there is no value.
    ASSERT_FALSE(m.has_value());
    EXPECT_EQ(m.error().kind, c.kind) << "invalid_arg " << text_of(m.error(), ContextKind::invalid_arg);
    // A row's nullptr makes an empty function, and calling an empty `std::function` throws.
    if (c.check) c.check(m.error());
}

// Besides real mistakes the rows hold help and version requests, which leave the parser as errors
// with a ready-made message. In the row on `--limit` the number 4294967296 is 2^32, one more than
// a 32-bit unsigned integer can hold.
const Refused kRefused[] = {
    {"nothing_shows_help",
     {},
     {},
     ErrorKind::display_help_on_missing_argument_or_subcommand,
     [](const ParseError& e) {
         // The message is tested first because errors built from context don't need one. ASSERT
         // works inside these callbacks since they return nothing.
         ASSERT_TRUE(e.message);
         EXPECT_THAT(e.message->plain(), ::testing::StartsWith("A toy tool\n\nUsage: tool"));
     }},
    {"help_flag",
     {"--json", "--help"},
     {},
     ErrorKind::display_help,
     [](const ParseError& e) {
         ASSERT_TRUE(e.message);
         // `--help` gives the long form with the possible values listed; the row for `-h` checks
         // that the short form leaves them out.
         EXPECT_THAT(e.message->plain(), ::testing::HasSubstr("Possible values:"));
     }},
    {"short_help_flag",
     {"-h"},
     {},
     ErrorKind::display_help,
     [](const ParseError& e) {
         EXPECT_THAT(e.message->plain(), ::testing::Not(::testing::HasSubstr("Possible values:")));
     }},
    {"help_before_missing_required", {"step", "--help"}, {}, ErrorKind::display_help, nullptr},
    {"version_on_root",
     {"-V"},
     {},
     ErrorKind::display_version,
     [](const ParseError& e) { EXPECT_EQ(e.message->plain(), "tool 1.2.3 (abc, test)\n"); }},
    {"version_not_on_commands",
     {"query", "-V"},
     {},
     ErrorKind::unknown_argument,
     [](const ParseError& e) { EXPECT_EQ(text_of(e, ContextKind::invalid_arg), "-V"); }},
    {"help_command",
     {"help", "keys", "revoke"},
     {},
     ErrorKind::display_help,
     [](const ParseError& e) {
         // The words after `help` are followed as a command path, and the usage line shows that
         // path in full.
         EXPECT_THAT(e.message->plain(), ::testing::HasSubstr("Usage: tool keys revoke [OPTIONS] <ID>"));
     }},
    {"help_command_nested",
     {"keys", "help"},
     {},
     ErrorKind::display_help,
     [](const ParseError& e) {
         // With no name after it, `help` describes the command it was called on.
         EXPECT_THAT(e.message->plain(), ::testing::HasSubstr("Usage: tool keys [OPTIONS] <COMMAND>"));
     }},
    {"help_command_unknown_name",
     {"help", "lgin"},
     {},
     ErrorKind::invalid_subcommand,
     [](const ParseError& e) {
         // An unknown name after `help` is reported as an unknown subcommand, not as a stray
         // argument, so it gets suggestions too. They come as a list, even when there is only one.
         EXPECT_EQ(text_of(e, ContextKind::invalid_subcommand), "lgin");
         const auto* near = e.get_as<std::vector<std::string>>(ContextKind::suggested_subcommand);
         ASSERT_NE(near, nullptr);
         EXPECT_THAT(*near, ElementsAre("login"));
     }},
    {"unknown_long_with_tip",
     {"--jsn"},
     {},
     ErrorKind::unknown_argument,
     [](const ParseError& e) {
         // The refused word is kept as typed. The suggestion is a real option with its dashes,
         // ready to print.
         EXPECT_EQ(text_of(e, ContextKind::invalid_arg), "--jsn");
         EXPECT_EQ(text_of(e, ContextKind::suggested_arg), "--json");
         // Once a similar option is found, there is no second tip about passing the word as a
         // value; the next row shows the case without a similar option.
         EXPECT_EQ(e.get(ContextKind::suggested), nullptr);
         const auto* usage = e.get_as<term::StyledStr>(ContextKind::usage);
         ASSERT_NE(usage, nullptr);
         EXPECT_EQ(usage->plain(), "Usage: tool [OPTIONS] [QUERY] [COMMAND]");
     }},
    {"unknown_short_pass_as_value",
     {"-x"},
     {},
     ErrorKind::unknown_argument,
     [](const ParseError& e) {
         EXPECT_EQ(text_of(e, ContextKind::invalid_arg), "-x");
         // These tips are a list of finished sentences, unlike the suggested argument above, which
         // is a bare name.
         const auto* s = e.get_as<std::vector<term::StyledStr>>(ContextKind::suggested);
         ASSERT_NE(s, nullptr);
         ASSERT_EQ(s->size(), 1u);
         EXPECT_EQ((*s)[0].plain(), "to pass '-x' as a value, use '-- -x'");
     }},
    {"pass_tip_placeholder_in_word",
     {"--{usage}"},
     {},
     ErrorKind::unknown_argument,
     [](const ParseError& e) {
         const auto* s = e.get_as<std::vector<term::StyledStr>>(ContextKind::suggested);
         ASSERT_NE(s, nullptr);
         // The word looks like a placeholder of a text template. It must come out unchanged in
         // both places, which would fail if the finished tip were filled in a second time.
         EXPECT_EQ((*s)[0].plain(), "to pass '--{usage}' as a value, use '-- --{usage}'");
     }},
    {"no_pass_tip_without_free_positional",
     {"x", "-x"},
     {},
     ErrorKind::unknown_argument,
     [](const ParseError& e) { EXPECT_EQ(e.get(ContextKind::suggested), nullptr); }},
    {"second_free_word",
     {"x^2", "y"},
     {},
     ErrorKind::unknown_argument,
     [](const ParseError& e) { EXPECT_EQ(text_of(e, ContextKind::invalid_arg), "y"); }},
    {"extra_positional", {"keys", "revoke", "a", "b"}, {}, ErrorKind::unknown_argument, nullptr},
    {"option_of_other_command", {"--candidate", "x", "step"}, {}, ErrorKind::unknown_argument, nullptr},
    {"repeated_flag",
     {"--json", "--json"},
     {},
     ErrorKind::argument_conflict,
     [](const ParseError& e) {
         // A repeated argument is reported as a conflict with itself. That both entries are equal
         // is what lets the message say "multiple times" in place of "cannot be used with".
         EXPECT_EQ(text_of(e, ContextKind::invalid_arg), "--json");
         EXPECT_EQ(text_of(e, ContextKind::prior_arg), "--json");
     }},
    {"repeated_option",
     {"--output", "text", "--output", "json"},
     {},
     ErrorKind::argument_conflict,
     [](const ParseError& e) { EXPECT_EQ(text_of(e, ContextKind::prior_arg), "--output <FORMAT>"); }},
    {"repeated_override_flag", {"setup", "--skill", "--skill"}, {}, ErrorKind::argument_conflict, nullptr},
    {"conflict_one_way",
     {"login", "--name", "x", "--with-token"},
     {},
     ErrorKind::argument_conflict,
     [](const ParseError& e) {
         // `--name` is the invalid one here and `--with-token` its partner. The row below swaps
         // the words and checks the kind alone.
         EXPECT_EQ(text_of(e, ContextKind::invalid_arg), "--name <NAME>");
         EXPECT_EQ(text_of(e, ContextKind::prior_arg), "--with-token");
     }},
    {"conflict_other_way", {"login", "--with-token", "--name", "x"}, {}, ErrorKind::argument_conflict, nullptr},
    {"missing_required",
     {"step"},
     {},
     ErrorKind::missing_required_argument,
     [](const ParseError& e) {
         const auto* names = e.get_as<std::vector<std::string>>(ContextKind::invalid_arg);
         ASSERT_NE(names, nullptr);
         // Everything missing is reported at once, so the user doesn't have to find out one
         // argument at a time. The entry is a list of strings here, not a single string.
         EXPECT_THAT(*names, ElementsAre("<QUERY>", "--candidate <LINE>"));
     }},
    {"alias_without_positional", {"q"}, {}, ErrorKind::missing_required_argument, nullptr},
    {"required_subcommand_with_args",
     {"keys", "--json"},
     {},
     ErrorKind::missing_subcommand,
     [](const ParseError& e) {
         // Any argument after `keys`, even a global flag, turns the plain help of the next row
         // into this error. The entry holds the full command path, not just the last name.
         EXPECT_EQ(text_of(e, ContextKind::invalid_subcommand), "tool keys");
         const auto* names = e.get_as<std::vector<std::string>>(ContextKind::valid_subcommand);
         ASSERT_NE(names, nullptr);
         // `help` is among the choices although the toy definition doesn't need to declare it:
         // finishing adds it to commands that have subcommands.
         EXPECT_THAT(*names, ElementsAre("list", "revoke", "help"));
     }},
    {"required_subcommand_nothing_given",
     {"keys"},
     {},
     ErrorKind::display_help_on_missing_argument_or_subcommand,
     [](const ParseError& e) { EXPECT_THAT(e.message->plain(), ::testing::HasSubstr("Manage keys")); }},
    {"unknown_subcommand",
     {"keys", "lst"},
     {},
     ErrorKind::invalid_subcommand,
     [](const ParseError& e) {
         const auto* near = e.get_as<std::vector<std::string>>(ContextKind::suggested_subcommand);
         ASSERT_NE(near, nullptr);
         EXPECT_THAT(*near, ElementsAre("list"));
     }},
    {"value_outside_list",
     {"--output", "md"},
     {},
     ErrorKind::invalid_value,
     [](const ParseError& e) {
         EXPECT_EQ(text_of(e, ContextKind::invalid_arg), "--output <FORMAT>");
         EXPECT_EQ(text_of(e, ContextKind::invalid_value), "md");
         // The refused value, the nearest match and the full list travel as separate entries, so
         // the report can place each on its own. The list keeps all four values in a fixed order.
         EXPECT_EQ(text_of(e, ContextKind::suggested_value), "markdown");
         const auto* valid = e.get_as<std::vector<std::string>>(ContextKind::valid_value);
         ASSERT_NE(valid, nullptr);
         EXPECT_THAT(*valid, ElementsAre("auto", "text", "markdown", "json"));
     }},
    {"list_is_case_sensitive",
     {"--output", "JSON"},
     {},
     ErrorKind::invalid_value,
     [](const ParseError& e) { EXPECT_EQ(e.get(ContextKind::suggested_value), nullptr); }},
    {"empty_value_after_equals",
     {"--output="},
     {},
     ErrorKind::invalid_value,
     [](const ParseError& e) {
         EXPECT_EQ(text_of(e, ContextKind::invalid_value), "");
         // There is no nearest match for an empty value, so no suggestion may be made.
         EXPECT_EQ(e.get(ContextKind::suggested_value), nullptr);
     }},
    {"missing_value_at_end",
     {"x", "--output"},
     {},
     ErrorKind::invalid_value,
     [](const ParseError& e) {
         // An option at the end of the line without its value shares the kind of a wrong value.
         // The empty string marks the case, and the list of valid values is still there to be
         // shown.
         EXPECT_EQ(text_of(e, ContextKind::invalid_value), "");
         EXPECT_NE(e.get(ContextKind::valid_value), nullptr);
     }},
    {"hyphen_word_not_taken_as_value",
     {"step", "q", "--candidate", "-x"},
     {},
     ErrorKind::invalid_value,
     [](const ParseError& e) { EXPECT_EQ(text_of(e, ContextKind::invalid_arg), "--candidate <LINE>"); }},
    {"bad_item_in_list",
     {"--format", "input,latex"},
     {},
     ErrorKind::invalid_value,
     [](const ParseError& e) { EXPECT_EQ(text_of(e, ContextKind::invalid_value), "latex"); }},
    {"value_check_reason",
     {"--timeout", "0"},
     {},
     ErrorKind::value_validation,
     [](const ParseError& e) {
         EXPECT_EQ(text_of(e, ContextKind::invalid_arg), "--timeout <SECONDS>");
         EXPECT_EQ(text_of(e, ContextKind::invalid_value), "0");
         ASSERT_NE(e.source, nullptr);
         // The source is held through a base pointer. The cast proves that the error object of the
         // value's own check arrives intact and isn't replaced by a general one.
         EXPECT_NE(dynamic_cast<const testing::NotSeconds*>(e.source.get()), nullptr);
     }},
    {"bad_env_fails_without_option",
     {"login"},
     {{"TOOL_TIMEOUT", "0"}},
     ErrorKind::value_validation,
     [](const ParseError& e) { EXPECT_EQ(text_of(e, ContextKind::invalid_arg), "--timeout <SECONDS>"); }},
    {"bad_env_list_value",
     {"x"},
     {{"TOOL_OUTPUT", "yaml"}},
     ErrorKind::invalid_value,
     [](const ParseError& e) { EXPECT_EQ(text_of(e, ContextKind::invalid_value), "yaml"); }},
    {"standard_conversion_reason",
     {"--wait=-1"},
     {},
     ErrorKind::value_validation,
     [](const ParseError& e) {
         // The equals form lets a value with a leading dash through to the number conversion. That
         // fails at the minus sign, so the reason comes from the conversion and not from the
         // option rules.
         ASSERT_NE(e.source, nullptr);
         EXPECT_EQ(e.source->display(), "invalid digit found in string");
     }},
    {"u32_too_large",
     {"step", "q", "--candidate", "c", "--limit", "4294967296"},
     {},
     ErrorKind::value_validation,
     [](const ParseError& e) { EXPECT_EQ(e.source->display(), "number too large to fit in target type"); }},
    {"flag_given_a_value",
     {"--json=yes"},
     {},
     ErrorKind::too_many_values,
     [](const ParseError& e) { EXPECT_EQ(text_of(e, ContextKind::invalid_value), "yes"); }},
    {"short_flag_given_a_value", {"-q=1"}, {}, ErrorKind::too_many_values, nullptr},
    {"equals_required",
     {"ask", "--mode", "x"},
     {},
     ErrorKind::no_equals,
     [](const ParseError& e) { EXPECT_EQ(text_of(e, ContextKind::invalid_arg), "--mode=<MODE>"); }},
    {"invalid_utf8_text",
     {"\xff\xfe"},
     {},
     ErrorKind::invalid_utf8,
     [](const ParseError& e) { EXPECT_NE(e.get(ContextKind::usage), nullptr); }},
    {"invalid_utf8_list_word_is_invalid_value",
     {"--output", "js\xff"},
     {},
     ErrorKind::invalid_value,
     [](const ParseError& e) { EXPECT_EQ(text_of(e, ContextKind::invalid_value), "js\xEF\xBF\xBD"); }},
    {"help_command_takes_no_globals", {"help", "--json"}, {}, ErrorKind::unknown_argument, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Toy, ParseRefuses, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string{info.param.name}; });

// Covers the text an error can give without the message catalogue: its ready-made message, or
// failing that a fixed sentence for its kind.
TEST(ParseErrorValue, OwnRenderingAndFallbackTexts) {
    const Styles st{};
    const Labels labels{};
    const ParseError raw = ParseError::with_message(ErrorKind::missing_required_argument,
                                                    "the following required argument was not provided: tex");
    // The label and the final line break are added by the rendering and must not be in the stored
    // message.
    EXPECT_EQ(raw.own_rendering(st, labels).plain(), "error: the following required argument was not provided: tex\n");
    EXPECT_THAT(raw.own_rendering(st, labels).ansi, ::testing::StartsWith("\x1b[1m\x1b[31merror:\x1b[0m "));

    ParseError bare;
    bare.kind = ErrorKind::no_equals;
    // Even the `ansi` text is free of escape codes with plain styles, whereas the default styles
    // above colour the label.
    EXPECT_EQ(bare.own_rendering(Styles::plain(), labels).ansi,
              "error: equal is needed when assigning values to one of the arguments\n");
    // Only the kind changes; this one has no sentence of its own and falls back to the general
    // text.
    bare.kind = ErrorKind::display_help_on_missing_argument_or_subcommand;
    EXPECT_EQ(bare.kind_description(), "unknown cause");

    auto help = run({"--help"});
    ASSERT_FALSE(help);
    // Help is returned exactly as stored. An "error:" label in front of a help text would be
    // wrong, so the comparison covers the whole styled value.
    EXPECT_EQ(help.error().own_rendering(st, labels), *help.error().message);
}

TEST(Parse, RequiresFinishedDefinition) {
    const Command raw("tool");
    // A mistake in the definition is thrown as a logic error, while a mistake in the user's words
    // is returned as a ParseError. Callers can thus report the second without hiding the first.
    EXPECT_THROW((void)parse(raw, std::vector<std::string>{}), std::logic_error);
}

TEST(Parse, WrongTypeIsADefinitionFault) {
    auto m = run({"x"});
    ASSERT_TRUE(m);
    // Null would mean that no value was given. A read with the wrong type is a fault in the
    // calling code, so it throws and can't be mistaken for absence.
    EXPECT_THROW((void)m->get_one<int>("query"), std::logic_error);
}

TEST(Parse, GroupsRequireOneOrForbidSeveral) {
    // The group covers `a` and `b` only; `c` exists so that a line can hold an argument and still
    // leave the group empty.
    Command root = Command("t")
                       .arg(Arg::flag("a").with_long("a"))
                       .arg(Arg::flag("b").with_long("b"))
                       .arg(Arg::flag("c").with_long("c"));
    ArgGroup one = ArgGroup::of("one", {"a", "b"});
    // Required together with not multiple means exactly one member: none and both are errors, each
    // with its own kind.
    one.required = true;
    one.multiple = false;
    // The group has to be in place before `finish`, since an unfinished definition can't be
    // parsed.
    root.groups.push_back(one);
    finish(root, {});
    using W = std::vector<std::string>;
    EXPECT_TRUE(parse(root, W{"--b"}));
    auto none = parse(root, W{"--c"});
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().kind, ErrorKind::missing_required_argument);
    // No single member is the missing one, so the error lists them all.
    EXPECT_THAT(*none.error().get_as<std::vector<std::string>>(ContextKind::invalid_arg), ElementsAre("--a", "--b"));
    auto both = parse(root, W{"--a", "--b"});
    ASSERT_FALSE(both);
    EXPECT_EQ(both.error().kind, ErrorKind::argument_conflict);
    // The flag that came second is the invalid one, and the one already on the line is its prior
    // argument.
    EXPECT_EQ(text_of(both.error(), ContextKind::invalid_arg), "--b");
    EXPECT_EQ(text_of(both.error(), ContextKind::prior_arg), "--a");
}

TEST(Parse, ConflictWithSeveralNamesThemAll) {
    // Only `all` declares the conflicts. The first line below still reports `--one`, so a conflict
    // declared on one side holds for both.
    Command root = Command("t")
                       .arg(Arg::flag("all").with_long("all").conflicting_with("one").conflicting_with("two"))
                       .arg(Arg::option("one").with_long("one"))
                       .arg(Arg::flag("two").with_long("two"));
    finish(root, {});
    auto e = parse(root, std::vector<std::string>{"--one", "x", "--two", "--all"});
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().kind, ErrorKind::argument_conflict);
    // The first argument given that has a partner is the one reported.
    EXPECT_EQ(text_of(e.error(), ContextKind::invalid_arg), "--one <ONE>");
    // `--one` has a single partner, so the entry is a plain string, though `--two` is on the line
    // too.
    EXPECT_EQ(text_of(e.error(), ContextKind::prior_arg), "--all");
    // With `--all` first, two partners were given and the entry becomes a list of strings. Code
    // that reads it must handle both forms.
    auto many = parse(root, std::vector<std::string>{"--all", "--one", "x", "--two"});
    ASSERT_FALSE(many);
    EXPECT_THAT(*many.error().get_as<std::vector<std::string>>(ContextKind::prior_arg),
                ElementsAre("--one <ONE>", "--two"));
}

TEST(Parse, WordsFromArgvSkipProgramName) {
    // The array has no closing null pointer, so the count passed in is the only bound for reading
    // it. A count of 3 gives two words, as the first is the program's own name.
    const char* argv[] = {"/usr/bin/other-name", "--json", "x"};
    EXPECT_THAT(words_from_argv(3, argv), ElementsAre("--json", "x"));
}

TEST(Finish, RefusesInconsistentDefinitions) {
    // Two different ids on the same command claim the long name `x`, so `--x` would have no clear
    // meaning.
    Command dup = Command("t").arg(Arg::flag("a").with_long("x")).arg(Arg::flag("b").with_long("x"));
    EXPECT_THROW(finish(dup, {}), std::logic_error);
    // Conflicts refer to ids. One that names no argument would otherwise be a rule that never
    // applies.
    Command bad_conflict = Command("t").arg(Arg::flag("a").with_long("a").conflicting_with("nope"));
    EXPECT_THROW(finish(bad_conflict, {}), std::logic_error);
    // Names that meet only once the globals are copied down.
    const auto global = [](std::string id, char short_name, std::string long_name) {
        return Arg::flag(std::move(id)).with_short(short_name).with_long(std::move(long_name)).mark_global();
    };
    // The two `x` names sit on different levels and look harmless until `s` receives its copy of
    // the global.
    Command clash_below =
        Command("t").arg(global("a", 'a', "x")).subcommand(Command("s").arg(Arg::flag("b").with_long("x")));
    EXPECT_THROW(finish(clash_below, {}), std::logic_error);
    // The same clash by the short letter alone; the long names don't meet.
    Command short_below =
        Command("t").arg(global("a", 'a', "x")).subcommand(Command("s").arg(Arg::flag("b").with_short('a')));
    EXPECT_THROW(finish(short_below, {}), std::logic_error);
    // The clash on `y` arises between `s` and `u`, below the root, so the check has to be made at
    // every level where globals arrive.
    Command two_levels =
        Command("t")
            .arg(global("a", 'a', "x"))
            .subcommand(
                Command("s").arg(global("b", 'b', "y")).subcommand(Command("u").arg(Arg::flag("c").with_long("y"))));
    EXPECT_THROW(finish(two_levels, {}), std::logic_error);
    // The clash is with the built-in `--help`, which finishing adds to the command.
    Command help_name = Command("t").subcommand(Command("s").arg(Arg::flag("h2").with_long("help")));
    EXPECT_THROW(finish(help_name, {}), std::logic_error);
    // A global that refers to a name the command below lacks.
    Command lost_conflict = Command("t")
                                .arg(Arg::flag("n").with_long("n"))
                                .arg(global("a", 'a', "x").conflicting_with("n"))
                                .subcommand(Command("s"));
    EXPECT_THROW(finish(lost_conflict, {}), std::logic_error);
    // The same id declared again below keeps the command's own.
    Command shadowed =
        Command("t").arg(global("a", 'a', "x")).subcommand(Command("s").arg(Arg::flag("a").with_long("z")));
    EXPECT_NO_THROW(finish(shadowed, {}));
}

// What a parse gave, as text: the command path with each argument's source
// and words, or the error's kind and message.
std::string parse_shape(const std::expected<ArgMatches, ParseError>& r) {
    // The number of the kind comes first so that two errors with the same wording still differ. A
    // ready-made message is preferred over the localised text, because for help the latter would
    // be only "unknown cause".
    if (!r) {
        return "error " + std::to_string(static_cast<int>(r.error().kind)) + ": " +
               (r.error().message ? r.error().message->plain() : localize_parse_error(r.error(), nullptr));
    }
    std::string out;
    // Walks from the root to the deepest command chosen. Each level's arguments come before the ">
    // name: " of the next, so a value stored at the wrong level changes the text.
    for (const ArgMatches* m = &*r; m != nullptr; m = m->subcommand_matches()) {
        for (const auto& [id, arg] : m->args()) {
            out += id + "(" + std::to_string(static_cast<int>(arg.source)) + ")";
            // Uses the raw words, which need no knowledge of each argument's type.
            for (const auto& word : arg.raw) out += " " + word;
            out += "; ";
        }
        if (const std::string* name = m->subcommand_name()) out += "> " + *name + ": ";
    }
    return out;
}

TEST(Finish, TopOnlyParsesAsTheWholeDefinition) {
    // Both variables feed global options, so the comparison also covers environment values that
    // reach commands finished late.
    const Env env{{"TOOL_OUTPUT", "json"}, {"TOOL_TIMEOUT", "5"}};
    // A mix of lines that parse, ask for help or fail, because suggestions, usage lines and lists
    // of missing arguments also depend on which commands were finished.
    const std::vector<std::vector<std::string>> lines = {
        {"x+1"},
        {"--json", "query", "x", "--steps"},
        {"q", "x", "--quiet", "--timeout", "3"},
        {"keys", "revoke", "k1", "--json"},
        {"keys"},
        {"keys", "nope"},
        {"help", "keys", "revoke"},
        {"keys", "help", "list"},
        {"setup", "--help"},
        {"login", "--name", "a", "--with-token"},
        {"step", "y", "--candidate", "z", "--state", "-1"},
        {"qery", "x"},
        {"--version"},
        {"ask", "--mode", "m"},
    };
    // The whole tree is const and no parse changes it, so one copy serves all lines.
    const Command whole = toy_tree(env);
    for (const auto& words : lines) {
        // Needs a new tree for each line: parsing finishes the commands it passes, and a tree used
        // before would hide a step that was left out.
        Command top = toy_tree(env, {}, true);
        EXPECT_EQ(parse_shape(parse(top, words)), parse_shape(parse(whole, words))) << words.front();
    }
    // Only the path taken was finished.
    Command top = toy_tree(env, {}, true);
    ASSERT_TRUE(parse(top, std::vector<std::string>{"keys", "list"}));
    EXPECT_TRUE(top.find_subcommand("keys")->finished);
    EXPECT_TRUE(top.find_subcommand("keys")->find_subcommand("list")->finished);
    // `revoke` lies next to the command that was run, so even below a finished parent only the
    // chosen child is touched.
    EXPECT_FALSE(top.find_subcommand("keys")->find_subcommand("revoke")->finished);
    EXPECT_FALSE(top.find_subcommand("login")->finished);
    // A tree that may not be changed must be finished whole.
    const Command fixed = toy_tree(env, {}, true);
    // The const tree can't be finished during the parse, and the unfinished `login` is then
    // refused like any other raw definition.
    EXPECT_THROW((void)parse(fixed, std::vector<std::string>{"login"}), std::logic_error);
}

TEST(Finish, AddsBuiltinsAndUsageNames) {
    const Command root = toy_tree();
    // `version` is added to the root alone, while `help` as an option is added on every level
    // checked here. The same names on other commands would change which words they accept.
    EXPECT_NE(root.find_arg("version"), nullptr);
    const Command* keys = root.find_subcommand("keys");
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(keys->find_arg("version"), nullptr);
    EXPECT_NE(keys->find_arg("help"), nullptr);
    EXPECT_NE(keys->find_subcommand("help"), nullptr);
    // The `help` subcommand is only for commands that have subcommands, and `login` has none.
    // Added there, it would make a plain command look like a group.
    EXPECT_EQ(root.find_subcommand("login")->find_subcommand("help"), nullptr);
    // Holds the full path from the program name, which the usage line prints as it stands.
    EXPECT_EQ(keys->find_subcommand("revoke")->usage_name, "tool keys revoke");
    const Arg* json = keys->find_subcommand("revoke")->find_arg("json");
    ASSERT_NE(json, nullptr);
    // The mark tells a copied global from an argument that the command declared itself.
    EXPECT_TRUE(json->propagated);
}

TEST(Finish, ReadsEnvironmentOnce) {
    // Counts the lookups over both calls of `finish`; the two lookups also return different
    // values, so a second read would show in the count and in the stored value.
    int calls = 0;
    Command root = Command("t").arg(Arg::option("o").with_long("o").with_env("O"));
    finish(root, [&](std::string_view) -> std::optional<std::string> {
        ++calls;
        return "v";
    });
    // Finishing a finished definition is allowed and must leave the stored value alone, otherwise
    // a later call could change what a parse sees.
    finish(root, [&](std::string_view) -> std::optional<std::string> {
        ++calls;
        return "w";
    });
    EXPECT_EQ(calls, 1);
    // The option was added before `finish` ran, and it has to keep its first place ahead of the
    // built-in arguments for this read to hit it.
    EXPECT_EQ(root.args.front().env_value, "v");
}

}  // namespace
}  // namespace tessarin::cli
