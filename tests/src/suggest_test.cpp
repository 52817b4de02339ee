/*
 * Checks how a mistyped name is matched against known ones and how the suggestions are worded.
 * did_you_mean returns at most three names picked by edit distance or shared beginning, while
 * similar_names returns indexes into its list. or_list then quotes names and hands them to a
 * joiner, which supplies the connecting word. The expected lists are short enough to work out by
 * hand, and their order matters.
 */
#include "src/base/suggest.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tessarin::suggest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The order matters: candidates that are equally near are reported in list order.
const std::vector<std::string> kCommands = {"query",     "ask",     "batch", "check",  "check-step",
                                            "functions", "methods", "guide", "license"};

TEST(DidYouMean, FindsKeyDespiteCaseAndMissingLetter) {
    const std::vector<std::string> keys = {"api_url", "output", "update.mode", "timeout"};
    EXPECT_THAT(did_you_mean("Outut", keys), ElementsAre("output"));
    EXPECT_THAT(did_you_mean("TIMEOUT", keys), ElementsAre("timeout"));
}

TEST(DidYouMean, OneLetterWordKeepsOnlyCandidatesWithinTwo) {
    // "qa" is 1 edit from "q", "ab" is 2 and "xyz" is 3, so only the last of these is too far.
    const std::vector<std::string> names = {"query", "qa", "xyz", "ab"};
    // "query" merely starts with "q": the prefix rule needs two bytes.
    EXPECT_THAT(did_you_mean("q", names), ElementsAre("qa", "ab"));
}

TEST(DidYouMean, TwoLetterPrefixKeepsFarCandidates) {
    // "check-step" is 8 edits from "ch", far over the limit, and is kept only because it starts
    // with the typed text.
    EXPECT_THAT(did_you_mean("ch", kCommands), ElementsAre("check", "check-step"));
}

TEST(DidYouMean, LongerFormOfCandidateIsKept) { EXPECT_THAT(did_you_mean("checks", kCommands), ElementsAre("check")); }

TEST(DidYouMean, TiesKeepListOrderAndFourthIsDropped) {
    // All four are one substitution from "abcx", so only their place in the list decides which one
    // is dropped.
    const std::vector<std::string> names = {"abcd", "abce", "abcf", "abcg"};
    EXPECT_THAT(did_you_mean("abcx", names), ElementsAre("abcd", "abce", "abcf"));
}

TEST(DidYouMean, NothingNearGivesNothingAndDuplicatesCollapse) {
    EXPECT_THAT(did_you_mean("zzzzzzzz", kCommands), IsEmpty());
    const std::vector<std::string> names = {"output", "output", "outputs"};
    EXPECT_THAT(did_you_mean("outpt", names), ElementsAre("output", "outputs"));
}

TEST(DidYouMean, AllowedDistanceGrowsWithLength) {
    // 9 characters allow 3 edits, 8 allow only 2.
    const std::vector<std::string> names = {"abcdefghi"};
    EXPECT_THAT(did_you_mean("abcdefxyz", names), ElementsAre("abcdefghi"));
    const std::vector<std::string> eight = {"abcdefgh"};
    EXPECT_THAT(did_you_mean("abcdexyz", eight), IsEmpty());
}

TEST(ToLower, UsesFullMapping) {
    EXPECT_EQ(to_lower("ÄÖÜ ABC"), "äöü abc");
    // One character becomes two here, so the result can be longer than the input. In the next line
    // the last sigma takes its word-final form, which a letter-by-letter mapping would miss.
    EXPECT_EQ(to_lower("\u0130"), "i\u0307");
    EXPECT_EQ(to_lower("ΟΔΟΣ"), "οδος");
}

TEST(Jaro, MatchesPublishedFigures) {
    struct Case {
        std::string_view a, b;
        double expected;
    };
    // For "martha" and "marhta" all 6 letters match with one swap: (1 + 1 + 5/6) / 3 = 0.9444.
    // "JSON" and "json" share nothing, as the comparison respects case.
    const std::array<Case, 8> cases = {{
        {"md", "markdown", 0.75},
        {" json", "json", 0.9333},
        {"pwsh", "powershell", 0.8},
        {"pwsh", "zsh", 0.7222},
        {"step", "steps", 0.9333},
        {"step", "tex", 0.7222},
        {"JSON", "json", 0.0},
        {"martha", "marhta", 0.9444},
    }};
    for (const auto& c : cases) EXPECT_NEAR(jaro(c.a, c.b), c.expected, 1e-4) << c.a << " / " << c.b;
}

TEST(SimilarNames, BestFirstAndLaterWinsTies) {
    const std::array<std::string_view, 5> shells = {"bash", "elvish", "fish", "powershell", "zsh"};
    // The results are indexes: powershell scores 0.8 and zsh 0.7222, while bash and fish reach
    // only 0.6667 and are left out.
    EXPECT_THAT(similar_names("pwsh", shells), ElementsAre(3u, 4u));
    const std::array<std::string_view, 2> twins = {"abx", "aby"};
    // Both names score the same, and the later index comes first, unlike the list order that
    // did_you_mean keeps.
    EXPECT_THAT(similar_names("abz", twins), ElementsAre(1u, 0u));
    const std::array<std::string_view, 5> formats = {"auto", "text", "rich", "markdown", "json"};
    EXPECT_THAT(similar_names("plain", formats), IsEmpty());
    EXPECT_THAT(similar_names("txt", formats), ElementsAre(1u));
}

TEST(OrList, QuotesAndJoinsAtMostThree) {
    const OrJoiner join = or_joiner("or");
    EXPECT_EQ(or_list(std::vector<std::string>{}, join), "");
    EXPECT_EQ(or_list(std::vector<std::string>{"a"}, join), "`a`");
    EXPECT_EQ(or_list(std::vector<std::string>{"a", "b"}, join), "`a` or `b`");
    EXPECT_EQ(or_list(std::vector<std::string>{"a", "b", "c", "d"}, join), "`a` or `b` or `c`");

    std::size_t seen = 0;
    // The joiner receives names that are already quoted, and the cut to three happens before it is
    // called, so it sees 3 of the 5.
    const OrJoiner counting = [&](std::span<const std::string> quoted) {
        seen = quoted.size();
        return std::string{};
    };
    (void)or_list(std::vector<std::string>{"a", "b", "c", "d", "e"}, counting);
    EXPECT_EQ(seen, 3u);
}

}  // namespace
}  // namespace tessarin::suggest
