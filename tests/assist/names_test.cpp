/*
 * Checks how a misspelled function name is matched with catalogue names and how the result is
 * reported. Candidates come from a list built once, are ranked against the lower-cased name and
 * cut to a few, and become a diagnostic with one fix per suggestion. A caller-owned memo keeps the
 * ranked list of each name up to a fixed number of names, so the later tests use one memo across
 * calls to observe reuse and the limit.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "assist/names.hpp"
#include "platform/edit_distance.hpp"
#include "platform/lowercase.hpp"

namespace tessarin::assist {
namespace {

syntax::Token name_token(std::string_view name, std::uint64_t start = 0) {
    syntax::Token t;
    t.kind = syntax::TokenKind::Name;
    t.text = std::string(name);
    t.start = start;
    t.end = start + name.size();
    return t;
}

std::vector<std::string> suggestions(std::string_view name) {
    // A fresh memo for each call makes every lookup rank anew, independent of earlier ones.
    SuggestionMemo memo;
    return suggested_names(memo, name);
}

TEST(FuzzyMatch, RanksPrefixSubstringAndNearMiss) {
    struct Case {
        std::string_view candidate, query;
        std::optional<unsigned> score;
    };
    // A prefix scores 0 and a match further inside scores 1. A near miss scores 2 plus its edits:
    // `sim` has one edit and scores 3. `sni` scores 4, so swapped letters cost two edits here,
    // unlike in the suggestion ranking tested below. An empty query is a prefix of anything.
    const Case cases[] = {
        {"sinh", "sin", 0u},
        {"arcsin", "sin", 1u},
        {"sin", "sni", 4u},
        {"integrate", "int", 0u},
        {"cos", "sinh", std::nullopt},
        {"sin", "", 0u},
        {"sin", "sin", 0u},
        {"sin", "sim", 3u},
        {"log", "logarithm", std::nullopt},  // too far apart in length for a near miss
        {"Sin", "sin", 3u},                  // exact bytes: callers lower-case for a match without case
    };
    for (const auto& c : cases)
        EXPECT_EQ(fuzzy_match(c.candidate, c.query), c.score) << c.candidate << " / " << c.query;
}

TEST(CompletionNames, CatalogueNamesAndAliasesInLowerCase) {
    const auto& names = completion_names();
    ASSERT_FALSE(names.empty());
    // Comparing addresses proves that both calls return the same list, not just equal ones.
    EXPECT_EQ(&names, &completion_names());  // built once
    std::set<std::string_view> seen;
    for (const auto& n : names) {
        ASSERT_NE(n.function, nullptr);
        EXPECT_NE(n.function->visibility, Visibility::Internal) << n.name;
        EXPECT_EQ(n.lower, platform::lowercase(n.name));
        seen.insert(n.name);
    }
    EXPECT_TRUE(seen.count("limit"));
    EXPECT_TRUE(seen.count("ln"));  // an alias filed under log
    // Each entry's own name comes before its aliases.
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        // Names of one function stand next to each other, so a change of function pointer marks
        // the start of a new group.
        if (names[i].function != names[i + 1].function) {
            EXPECT_EQ(names[i + 1].name, names[i + 1].function->name);
        }
    }
}

TEST(SuggestNames, RanksExtensionsThenDistanceThenName) {
    EXPECT_EQ(suggestions("lim").front(), "limit");  // extends the name, whatever the distance
    EXPECT_EQ(suggestions("Integral").front(), "integrate");
    // Two swapped letters count 1: cosh ties with cos (one deletion), which
    // comes first by name, and both rank ahead of distance 2.
    EXPECT_EQ(suggestions("cohs"), (std::vector<std::string>{"cos", "cosh", "coef"}));
    // After lower-casing, the distances are 0, 1 and 2, which gives this order.
    EXPECT_EQ(suggestions("Sqrt"), (std::vector<std::string>{"sqrt", "sort", "cbrt"}));
    // The body runs only if something is suggested, and then names each unwanted entry.
    for (const auto& n : suggestions("qqqqqqqq")) ADD_FAILURE() << n;
    // The list is capped at three, even for a short prefix that many names extend.
    EXPECT_LE(suggestions("si").size(), 3u);
}

TEST(SuggestNames, OneCharacterNameOnlyMatchesItself) {
    // A bound of 0: only a name equal in lower case could be suggested.
    for (const auto& n : suggestions("Q")) EXPECT_EQ(platform::lowercase(n), "q");
    EXPECT_EQ(suggestions("o"), (std::vector<std::string>{"O"}));  // big-O, equal in lower case
}

TEST(SuggestNames, TwoCharacterNameHasBoundOne) {
    for (const auto& n : suggestions("sx")) {
        // With two characters a single edit is allowed, measured against the lower-case form of
        // the suggestion.
        EXPECT_LE(platform::edit_distance("sx", platform::lowercase(n)), 1u) << n;
    }
}

TEST(SuggestNames, DiagnosticWithOneFixPerSuggestion) {
    SuggestionMemo memo;
    const Diagnostic d = suggest_names(memo, "lim", name_token("lim", 4));
    EXPECT_EQ(d.id, "unknown_function.suggest");
    EXPECT_EQ(d.severity, Severity::warning);
    EXPECT_EQ(d.span.start, 4u);
    EXPECT_EQ(d.span.end, 7u);
    EXPECT_EQ(d.message, "`lim` is not a builtin function.");
    // Reads the list that the call above left in the memo, so the expected text and fixes follow
    // the catalogue instead of repeating its names here.
    const auto& names = memo.lists.at("lim");
    ASSERT_FALSE(names.empty());
    std::string joined;
    for (const auto& n : names) joined += (joined.empty() ? "`" : ", `") + n + "`";
    EXPECT_EQ(d.args.at("names"), joined);
    EXPECT_EQ(d.hint, "Did you mean " + joined + "? User functions are allowed.");
    ASSERT_EQ(d.fixes.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(d.fixes[i].code, "use");
        EXPECT_EQ(d.fixes[i].replacement, names[i]);
        EXPECT_EQ(d.fixes[i].title, "Use " + names[i]);
        EXPECT_EQ(d.fixes[i].span.start, 4u);
        EXPECT_EQ(d.fixes[i].span.end, 7u);
    }

    const Diagnostic none = suggest_names(memo, "qqqqqqqq", name_token("qqqqqqqq"));
    // Without suggestions the id loses its `.suggest` suffix, the hint changes and there are no
    // fixes.
    EXPECT_EQ(none.id, "unknown_function");
    EXPECT_EQ(none.hint,
              "User functions and unevaluated calls are allowed. Check the spelling if you intended a builtin.");
    EXPECT_TRUE(none.fixes.empty());
}

TEST(SuggestNames, MemoRanksEachNameOnceAndHoldsAtMost64) {
    SuggestionMemo memo;
    const auto first = suggest_names(memo, "lim", name_token("lim"));
    memo.lists.at("lim") = {"marker"};  // a second call must read the memo, not rank again
    EXPECT_EQ(suggest_names(memo, "lim", name_token("lim")).args.at("names"), "`marker`");

    // The memo already holds `lim`, so counting from its current size adds just enough distinct
    // names to reach the limit.
    for (std::size_t i = memo.lists.size(); i < kMaxMemoNames; ++i) suggested_names(memo, "name" + std::to_string(i));
    ASSERT_EQ(memo.lists.size(), kMaxMemoNames);
    // `limt` is one letter short of `limit` and would get a suggestion if there were room, so the
    // plain id shows that ranking was skipped.
    const Diagnostic late = suggest_names(memo, "limt", name_token("limt"));
    EXPECT_EQ(late.id, "unknown_function");  // full: no ranking, nothing stored
    EXPECT_EQ(memo.lists.size(), kMaxMemoNames);
    // A full memo still answers for names it already holds.
    EXPECT_EQ(suggest_names(memo, "lim", name_token("lim")).args.at("names"), "`marker`");
    (void)first;
}

}  // namespace
}  // namespace tessarin::assist
