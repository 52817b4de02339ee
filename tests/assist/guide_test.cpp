/*
 * Builds the guide and the language primer as strings and searches them for sections, their order,
 * filled placeholders and exact passages, so blank lines in the searched text count too. The
 * function reference is compared with function_catalog, and the example lines of the short guide
 * are run through check_query.
 */
#include "assist/guide.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assist/catalog.hpp"
#include "assist/check.hpp"
#include "protocol/docs_variables.hpp"

namespace tessarin::assist {
namespace {

// A docs-variable placeholder left in `text`, or "".
std::string leftover_placeholder(const std::string& text) {
    // Returns the first name, in the order of docs_variables, that still stands in braces. Braced
    // text that is not a known variable goes unnoticed.
    for (const auto& [name, value] : protocol::docs_variables()) {
        if (text.find("{" + name + "}") != std::string::npos) return name;
    }
    return "";
}

// Counts matches that do not overlap, since the search resumes behind each one. The part must not
// be empty, or the position would stay put and the loop would not end.
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

TEST(Guide, ShortFullAndToolsVariants) {
    const std::string short_guide = build_guide(false, false);
    const std::string full_guide = build_guide(true, false);
    const std::string tools = build_guide(false, true);
    EXPECT_TRUE(short_guide.starts_with("# Tessarin language primer\n"));
    // The full guide may only append to the short one; the reference therefore comes last.
    EXPECT_TRUE(full_guide.starts_with(short_guide));
    EXPECT_EQ(short_guide.find("## Function reference"), std::string::npos);
    EXPECT_GT(full_guide.find("\n## Function reference\n"), full_guide.find("## Using the CLI"));
    EXPECT_LT(short_guide.find("## More forms"), short_guide.find("## Using the CLI"));
    EXPECT_NE(short_guide.find("### Exit codes\n\n| Code | Meaning |\n| --- | --- |\n| 0 | success (query solved) |\n"),
              std::string::npos);

    EXPECT_EQ(leftover_placeholder(short_guide), "");
    EXPECT_NE(short_guide.find("(1 to 2, with `--steps`)"), std::string::npos);
    EXPECT_NE(short_guide.find("or `standard`."), std::string::npos);
    // The tools variant keeps this placeholder once, and it is still there after filling when its
    // name is passed as the second argument.
    EXPECT_EQ(occurrences(tools, "{default_effort}"), 1u);
    EXPECT_EQ(leftover_placeholder(protocol::fill_guide_variables(tools, "default_effort")), "default_effort");
    EXPECT_NE(tools.find("## Using the tools\n\n"), std::string::npos);
    EXPECT_EQ(tools.find("### Exit codes"), std::string::npos);
    // the word form of a one-sided limit, which the checker and the typesetter know
    EXPECT_NE(short_guide.find("`direction = left`"), std::string::npos);
    EXPECT_EQ(short_guide.find("direction = -1"), std::string::npos);
}

TEST(Guide, FunctionReferenceListsVisibleEntries) {
    // Cutting off the length of the short primer leaves just the reference, provided the full
    // primer begins with the short one.
    const std::string reference = language_primer(true).substr(language_primer(false).size());
    EXPECT_TRUE(reference.starts_with("\n## Function reference\n\n### "));
    std::size_t listed = 0;
    for (const FunctionInfo& f : function_catalog()) {
        // The line feeds on both sides make the heading match whole, so "diff" is not found in a
        // longer name that begins with it.
        const bool shown = reference.find("\n### " + f.name + "\n") != std::string::npos;
        EXPECT_EQ(shown, f.visibility != Visibility::Internal) << f.name;
        listed += shown;
    }
    // Keeps the loop from passing on an empty or nearly empty catalog.
    EXPECT_GT(listed, 800u);
    // a described form with its about; a form without one has no colon; no summary, no paragraph
    EXPECT_NE(reference.find("### diff\n\nDerivative of an expression with respect to one or more variables.\n\n"
                             "- `diff(f, x)`: The first derivative.\n"),
              std::string::npos);
    EXPECT_NE(reference.find("- `log(base, z)`\n"), std::string::npos);
    EXPECT_NE(reference.find("### clip\n\n- `clip(expr)`\n\n```tessarin\nclip(x)\n```\n"), std::string::npos);
}

TEST(Guide, EveryExampleLineOfTheShortGuideChecks) {
    const std::string guide = build_guide(false, false);
    std::size_t lines = 0;
    for (std::size_t open = guide.find("```tessarin\n"); open != std::string::npos;
         open = guide.find("```tessarin\n", open + 1)) {
        // The opening fence with its line feed is 12 characters long, so start is the first
        // character of the example.
        const std::size_t start = open + 12, end = guide.find("\n```", start);
        ASSERT_NE(end, std::string::npos);
        std::size_t from = start;
        while (from < end) {
            // Each line is checked as a query of its own. The last one ends at the line feed
            // before the closing fence, so from becomes end + 1 and the loop stops.
            const std::size_t eol = std::min(guide.find('\n', from), end);
            const std::string line = guide.substr(from, eol - from);
            ++lines;
            // Diagnostics of a lower severity are allowed in examples.
            for (const auto& d : check_query(line).diagnostics) {
                EXPECT_NE(d.severity, protocol::Severity::error) << line << ": " << d.code << " " << d.message;
            }
            from = eol + 1;
        }
    }
    // Without a minimum the test would pass if no fence were found at all.
    EXPECT_GE(lines, 20u);
}

}  // namespace
}  // namespace tessarin::assist
