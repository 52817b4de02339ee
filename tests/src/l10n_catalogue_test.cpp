// The shipped catalogue: every resource parses whole, every id is in its own
// resource once, every id the program's sources name is in the catalogue, and
// every text renders with its own arguments.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/docs_variables.hpp"
#include "l10n/builtin_defaults.hpp"
#include "l10n/bundle.hpp"
#include "l10n/render.hpp"

namespace tessarin::l10n {
namespace {

// Appends the name of each variable the pattern uses, once and in order of first use. The search
// for duplicates runs over the whole of `names`, so the recursive calls share one list and a
// variable used in several variants is still added once.
void collect_variables(const fluent::Pattern& pattern, std::vector<std::string>& names) {
    auto add = [&names](const std::string& name) {
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    };
    for (const auto& e : pattern) {
        if (e.kind == fluent::Element::Kind::variable) add(e.text);
        // A select uses a variable itself, the one it chooses by, and its variants can hold
        // further ones. All variants are walked, not just the one that would be chosen, so the
        // caller has an argument ready whichever branch is rendered.
        if (e.kind == fluent::Element::Kind::select) {
            add(e.text);
            for (const auto& v : e.variants) collect_variables(v.pattern, names);
        }
    }
}

/// Each message of the shipped resources with the resource that holds it.
struct Entry {
    // A view, not a copy: the name in the builtin resource must outlive the entry.
    std::string_view resource;
    fluent::Message message;
};

// Parses the resources one after another and keeps their order. Nothing is merged here, so an id
// that occurs twice gives two entries and the uniqueness test can see it.
std::vector<Entry> shipped_entries() {
    std::vector<Entry> entries;
    for (const auto& r : builtin_resources()) {
        for (auto& m : fluent::parse_resource(r.source)) entries.push_back(Entry{r.name, std::move(m)});
    }
    return entries;
}

/// Whether `text` has the shape of a message id of one of the resources:
/// "<resource>-" and then lower-case words joined by single hyphens.
bool looks_like_id(std::string_view text) {
    const auto dash = text.find('-');
    // The test for a missing hyphen comes first and also catches empty text, for which back() must
    // not be called. `errors-` and `errors--x` are refused here.
    if (dash == std::string_view::npos || text.back() == '-' || text.find("--") != std::string_view::npos) return false;
    bool known = false;
    // Only the part before the first hyphen is compared: `errors-missing-query` gives `errors`, a
    // resource name, while `utf-8` gives `utf` and is not taken for an id.
    for (const auto& r : builtin_resources()) known = known || r.name == text.substr(0, dash);
    if (!known) return false;
    for (const char c : text) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    }
    return true;
}

/// The string literals of the sources that render messages (the program and
/// the renderers below it) that have the shape of an id, each with the first
/// file naming it.
std::map<std::string, std::string> ids_named_in_sources() {
    std::map<std::string, std::string> found;
    const std::filesystem::path root(TESSARIN_SOURCE_DIR);
    for (const char* folder : {"src", "assist"}) {
        for (const auto& item : std::filesystem::recursive_directory_iterator(root / folder)) {
            const auto extension = item.path().extension();
            if (!item.is_regular_file() || (extension != ".cpp" && extension != ".hpp" && extension != ".inc"))
                continue;
            std::ifstream in(item.path(), std::ios::binary);
            std::stringstream buffer;
            buffer << in.rdbuf();
            const std::string text = buffer.str();
            // Each quote is tried as an opening one, closing quotes included, because the search
            // resumes at open + 1 and not after `close`. For `f("a-b", "c-d")` the candidates are
            // `a-b`, then the comma and space between the literals, then `c-d`. An escaped or
            // stray quote therefore cannot shift the pairing for the rest of the file; the extra
            // candidates are left to looks_like_id to refuse.
            for (std::size_t open = text.find('"'); open != std::string::npos; open = text.find('"', open + 1)) {
                const std::size_t close = text.find('"', open + 1);
                if (close == std::string::npos) break;
                const std::string_view literal = std::string_view(text).substr(open + 1, close - open - 1);
                // emplace leaves an existing key alone, so the file kept is the first one met in
                // the walk. The path is made relative to the source root for the failure message.
                if (looks_like_id(literal)) found.emplace(literal, item.path().lexically_relative(root).string());
            }
        }
    }
    return found;
}

/// A copy of `name` that lives as long as the test program.
std::string_view interned(const std::string& name) {
    // The set is static and never erased from, and its nodes do not move on insertion, so the
    // returned view stays valid while more names are added. A name seen before gives back the copy
    // already stored.
    static std::set<std::string, std::less<>> names;
    return *names.insert(name).first;
}

/// Lines that begin an entry: an identifier at the start of a line.
std::size_t entry_lines(std::string_view source) {
    // Counts ASCII letters that stand first on a line, without using the parser. Comment lines
    // begin with `#` and continuation lines are indented, so neither counts: `a-b = x`, then an
    // indented `y`, then `# c` gives 1.
    std::size_t count = 0;
    bool line_start = true;
    for (const char c : source) {
        if (line_start && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) ++count;
        line_start = c == '\n';
    }
    return count;
}

TEST(Catalogue, ResourcesAreTheNineInOrderAndParseWhole) {
    const std::vector<std::string_view> expected = {"account", "common", "doctor", "errors", "help",
                                                    "output",  "setup",  "tui",    "update"};
    const auto resources = builtin_resources();
    // Must stop the test on a mismatch, because the loop below indexes `expected` with positions
    // from `resources`.
    ASSERT_EQ(resources.size(), expected.size());
    for (std::size_t i = 0; i < resources.size(); ++i) {
        EXPECT_EQ(resources[i].name, expected[i]);
        EXPECT_TRUE(resources[i].source.starts_with("## ")) << resources[i].name << " opens with its topic";
        // The two counts come from independent readings of the same source. If the parser leaves
        // out an entry it cannot read, its count falls below the number of lines that begin one.
        const auto parsed = fluent::parse_resource(resources[i].source);
        EXPECT_EQ(parsed.size(), entry_lines(resources[i].source)) << resources[i].name << " has an entry that fails";
    }
}

TEST(Catalogue, EveryIdIsInItsOwnResourceOnce) {
    std::set<std::string> ids;
    const auto entries = shipped_entries();
    for (const auto& e : entries) {
        // insert reports false in `second` when the id is already there, whichever resource held
        // it first. Uniqueness is thus checked across the whole catalogue, not resource by
        // resource.
        EXPECT_TRUE(ids.insert(std::string(e.message.id)).second) << "duplicate id " << e.message.id;
        EXPECT_TRUE(e.message.id.starts_with(std::string(e.resource) + "-")) << e.message.id << " in " << e.resource;
    }
    // Ties the loaded bundle to the parsed resources: an entry lost or overwritten while the
    // bundle is built would make it smaller.
    EXPECT_EQ(bundle().size(), entries.size());
}

// An id the program names but the catalogue lacks would show as the bare id.
TEST(Catalogue, EveryIdTheSourcesNameIsInTheCatalogue) {
    std::set<std::string> ids;
    for (const auto& e : shipped_entries()) ids.insert(std::string(e.message.id));
    const auto named = ids_named_in_sources();
    // Guards against an empty pass. If the walk found no files or no ids, the loop at the end
    // would have nothing to check and would succeed; these two known ids show that the scan
    // reached both the program and the renderers.
    ASSERT_TRUE(named.contains("errors-missing-query")) << "the sources were not read from " << TESSARIN_SOURCE_DIR;
    ASSERT_TRUE(named.contains("output-steps-verified")) << "the renderers below the program were not read";
    for (const auto& [id, file] : named) EXPECT_TRUE(ids.contains(id)) << id << " (named in " << file << ")";
}

// Takes the argument names from the parsed message itself, so a new catalogue entry is covered
// without a change here. Every variable gets the text `X`, numeric ones included, so selects are
// rendered for that one value only and their other branches are left to more specific tests.
TEST(Catalogue, EveryIdRendersWithItsArguments) {
    for (const auto& e : shipped_entries()) {
        const std::string id(e.message.id);
        std::vector<std::string> names;
        collect_variables(e.message.value, names);
        auto text = Text::message_owned(id);
        for (const auto& name : names) {
            // Keys must outlive the text: the interned copies do.
            text = std::move(text).arg(StaticStr::from_static(interned(name)), Arg(std::string("X")));
        }
        const auto rendered = render(text);
        // The bare id is what shows for an id that is not found, so equality would mean that the
        // lookup failed.
        EXPECT_NE(rendered, id);
        EXPECT_FALSE(rendered.empty()) << id;
        // Fluent writes a variable that has no value back as `{$name}`, so this text in the result
        // means that an argument was not supplied.
        EXPECT_EQ(rendered.find("{$"), std::string::npos) << id << ": " << rendered;
        EXPECT_FALSE(rendered.starts_with('\n') || rendered.ends_with('\n')) << id;
        // The three bytes E2 81 A8 are U+2068, the mark Fluent implementations can put before an
        // inserted value. In a terminal or in copied output it would be an invisible extra
        // character.
        EXPECT_EQ(rendered.find('\xE2' + std::string("\x81\xA8")), std::string::npos) << "isolation mark in " << id;
    }
}

TEST(Catalogue, TextsThatOtherPartsRelyOn) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"errors-label-error", "error:"},
        {"errors-label-hint", "hint:"},
        {"help-cmd-query", "Evaluate one query (`-` reads it from stdin)"},
        {"setup-not-detected", "  (not detected)"},
        {"help-arg-batch-annotate", "Wrap each output line as {\"line\", \"query\", \"result\" | \"error\"}"},
        {"errors-crash", "tessarin hit an internal error; this is a bug in tessarin, not in what you ran"},
        {"help-exit-code-10", "cut by an effort bound; retry at effort.lifts_at"},
    };
    // Compares the looked-up text itself, with no arguments given, so these entries have to match
    // character for character, including the two leading spaces of `  (not detected)`.
    for (const auto& [id, text] : cases) EXPECT_EQ(lookup(id), std::string(text)) << id;
}

TEST(Catalogue, QuotedWordingsStandAsWritten) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"output-notice-credits-low",
         "Heads up: less than { $percent }% of this month's credits left ({ $left }), new credits on { $date }. See "
         "`tessarin usage`."},
        {"output-notice-daily-limit-low",
         "Heads up: less than { $percent }% of this sign-in's daily limit left ({ $left }), resets at 00:00 UTC."},
        {"output-notice-renewal-failed", "Your renewal payment failed. Update your card: { $url }"},
        {"output-label-query", "query"},
        {"output-label-tex", "tex"},
        {"output-label-notes", "notes"},
        {"output-ask-cost", "cost: { $credits } (model { $model }, engine { $engine })"},
        {"output-ask-cost-balance", "cost: { $credits } (model { $model }, engine { $engine }; balance { $balance })"},
        {"errors-too-old", "this tessarin is too old; update with `{ $command }`"},
        {"errors-too-old-minimum",
         "this tessarin is too old (minimum supported: { $minimum }); update with `{ $command }`"},
        {"errors-ask-cut-hint", "the ask may have run and been charged; `tessarin usage` shows what was spent"},
        {"account-pack", "pack: { $left } of { $amount } credits left, ends { $ends }"},
        {"setup-refuse-json-invalid", "the file is not valid JSON ({ $error })"},
        {"setup-refuse-marker", "the file has an unmatched { $start } / { $end } marker"},
        {"setup-add-in-app", "{ $app } takes a remote server in its own settings: add { $url } in { $place }"},
        {"setup-backup-kept", "kept { $name }: it holds your file as it was before setup"},
        {"setup-claude-timeout", "no answer after { $seconds } s"},
        {"setup-claude-failed", "{ $command }: { $error }"},
        {"setup-sign-in-harness", "sign in: { $step } in the agent"},
        {"help-cmd-whoami", "Show the account: plan, balances and limits"},
        {"help-cmd-logout", "Revoke the stored CLI token and forget it"},
        {"help-cmd-update", "Update the tessarin binary"},
        {"help-arg-check-step-no-check", "Skip the free local syntax check before sending"},
        {"help-arg-update-yes", "Do not ask for confirmation"},
    };
    // The expected strings are written as the catalogue source has them, placeables included, but
    // the comparison is made on rendered text. lookup only establishes that the id exists, so that
    // a missing one stops the test with its name.
    for (const auto& [id, text] : cases) {
        const auto source = lookup(id);
        ASSERT_TRUE(source.has_value()) << id;
        // Placeables render as themselves when each argument is its own placeable text.
        auto t = Text::message_owned(std::string(id));
        // One list serves all the cases, so most texts receive arguments they do not use. A case
        // with a new variable needs its name added here, or its placeable will not come back as
        // written.
        for (const auto name :
             {"percent", "left", "date",  "url",   "credits", "model", "engine", "balance", "command", "minimum",
              "amount",  "ends", "error", "start", "end",     "app",   "place",  "name",    "seconds", "step"}) {
            // Each value is the placeable's own spelling: `left` is given `{ $left }`, so `pack: {
            // $left } of` renders to those same characters. The value is inserted as text and not
            // parsed again.
            t = std::move(t).arg(StaticStr::from_static(name), Arg("{ $" + std::string(name) + " }"));
        }
        EXPECT_EQ(render(t), std::string(text)) << id;
    }
}

TEST(Catalogue, SelectsRenderTheQuotedWords) {
    // `actual` is passed as a number because the select picks its branch by it: 1 gives `was` and
    // 2 gives `were`. `min` is only inserted, so text is enough.
    const auto few = [](double actual) {
        return render(
            Text::message("help-error-too-few-values").arg("min", "3").arg("arg", "--x").arg("actual", Arg(actual)));
    };
    EXPECT_EQ(few(1), "3 values required by '--x'; only 1 was provided");
    EXPECT_EQ(few(2), "3 values required by '--x'; only 2 were provided");
    // Here the number is the last argument of its sentence, and 1 again selects `was`.
    const auto wrong = render(Text::message("help-error-wrong-number-of-values")
                                  .arg("expected", "2")
                                  .arg("arg", "--y")
                                  .arg("actual", Arg(1.0)));
    EXPECT_EQ(wrong, "2 values required for '--y' but 1 was provided");
    // The count both picks the noun and is printed: 1 gives `1 setting` and 39 gives `39
    // settings`, with no decimals although the argument is a double.
    const auto wrote = [](double count) {
        return render(Text::message("output-config-init-wrote").arg("count", Arg(count)).arg("path", "/c/config.toml"));
    };
    EXPECT_EQ(wrote(1), "Wrote 1 setting to /c/config.toml");
    EXPECT_EQ(wrote(39), "Wrote 39 settings to /c/config.toml");
}

// Fluent removes the indentation common to the continuation lines of a value and keeps what goes
// beyond it. These texts rely on that: the two spaces before an example command and the padding
// before a description must survive.
TEST(Catalogue, SeveralLineValuesKeepTheirInnerIndentation) {
    const auto device = render(Text::message("account-device-open").arg("code", "AB-12").arg("url", "https://x"));
    EXPECT_EQ(device,
              "Your code: AB-12\nOpen this URL to sign in: https://x\nThe page asks for the code. The link does not "
              "carry it, so that one somebody else sends cannot approve their sign-in as you.");
    const auto examples = *lookup("help-examples");
    EXPECT_TRUE(examples.starts_with("Examples:\n  tessarin 'integrate(x*exp(x), x)'")) << examples;
    // A line feed and 44 spaces put the first letter in column 45. The match shows that a
    // description on a line of its own lines up with those that follow a command.
    EXPECT_NE(examples.find("\n                                            say why each method was chosen"),
              std::string::npos)
        << "descriptions start in column 45";
    const auto help = *lookup("tui-help");
    EXPECT_NE(help.find("\n\n"), std::string::npos) << "blank lines stay";
}

TEST(Catalogue, GlobalArguments) {
    const auto defaults = builtin_defaults();
    // Must stop the test if the count differs, because the loop below reads `defaults` at each
    // position of `names`. Adding a global argument means changing both this number and the list.
    ASSERT_EQ(defaults.size(), 26u);
    const std::vector<std::string_view> names = {"min_max_credits",
                                                 "max_alternatives",
                                                 "default_effort",
                                                 "effort_credits",
                                                 "efforts",
                                                 "efforts_or",
                                                 "efforts_table",
                                                 "statuses",
                                                 "exit_codes",
                                                 "steps_heads",
                                                 "steps_checks",
                                                 "steps_cost",
                                                 "derivation_minutes",
                                                 "usage_default_days",
                                                 "usage_max_days",
                                                 "usage_default_months",
                                                 "usage_max_months",
                                                 "query_timeout_secs",
                                                 "read_timeout_secs",
                                                 "api_url",
                                                 "terms_url",
                                                 "privacy_url",
                                                 "account_url",
                                                 "support_email",
                                                 "install_command",
                                                 "install_command_windows"};
    // Compares by position, so reordering the defaults fails the test just as renaming one does.
    for (std::size_t i = 0; i < names.size(); ++i) EXPECT_EQ(defaults[i].first, names[i]);
    EXPECT_EQ(tessarin::protocol::docs_variables().size(), 13u);
    EXPECT_EQ(*builtin_default("effort_credits"), "`quick` 30, `standard` 300, `deep` 1000, `exhaustive` 5000");
    EXPECT_EQ(*builtin_default("efforts_or"), "quick, standard, deep or exhaustive");
    // The pipes are escaped with a backslash, as Markdown needs inside a table cell, where a bare
    // one would start a new column.
    EXPECT_EQ(*builtin_default("efforts_table"), "quick\\|standard\\|deep\\|exhaustive");
    EXPECT_TRUE(builtin_default("exit_codes")->starts_with("  - 0: success (query solved)\n  - 1: "));
    EXPECT_TRUE(builtin_default("steps_heads")->starts_with("`diff`, `integrate`, "));
    // This value is a whole Markdown table, so both ends are pinned: the header row at the start,
    // and a closed last row with its line feed at the end.
    EXPECT_TRUE(builtin_default("steps_checks")->starts_with("| Operation | A derivation is published only when |\n"));
    EXPECT_TRUE(builtin_default("steps_checks")->ends_with("|\n"));
    EXPECT_TRUE(builtin_default("steps_cost")->starts_with("A derivation is priced at what it runs, never separately"));
    EXPECT_EQ(*builtin_default("install_command"), "curl -fsSL https://tessarin.example/install.sh | sh");
    EXPECT_EQ(*builtin_default("install_command_windows"), "irm https://tessarin.example/install.ps1 | iex");
    EXPECT_EQ(*builtin_default("account_url"), "https://tessarin.example/account");
    // Catches a default that exists under its name but has no text, including the ones whose
    // wording is not pinned above.
    for (const auto& [name, value] : defaults) EXPECT_FALSE(value.empty()) << name;
}

}  // namespace
}  // namespace tessarin::l10n
