/*
 * Checks the name and value pairs that docs_variables() supplies, then how the fill functions put
 * such pairs in place of {name} in a text.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "protocol/docs_variables.hpp"

namespace tessarin::protocol {
namespace {

// Counts matches that do not overlap. The part must not be empty, or the search would find the
// same position forever.
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

TEST(DocsVariables, FixedValuesInOrder) {
    const auto vars = docs_variables();
    ASSERT_EQ(vars.size(), 13u);
    EXPECT_EQ(vars.front().first, "min_max_credits");
    EXPECT_EQ(vars.back(), (DocsVariable{"derivation_minutes", "15"}));
    // Entries are picked by position, so inserting a variable earlier in the list shifts these
    // indexes.
    const std::string& table = vars[6].second;
    EXPECT_EQ(vars[6].first, "efforts_table");
    EXPECT_EQ(occurrences(table, "\\|"), 3u);
    EXPECT_EQ(occurrences(table, "|"), 3u);  // every pipe has its backslash
    // The 33 characters cover the first item, its line break and the start of the second.
    EXPECT_EQ(vars[8].second.substr(0, 33), "  - 0: success (query solved)\n  -");
    EXPECT_EQ(exit_code_texts().size(), 12u);
}

TEST(DocsVariables, FillingWorksLeftToRightWithoutRescanning) {
    // Order matters: a is filled before b, so the {b} that a brings in still becomes B.
    const std::vector<DocsVariable> vars{{"a", "{a}{b}"}, {"b", "B"}, {"c", "C"}};
    struct Case {
        const char* text;
        std::optional<std::string_view> excepted;
        const char* filled;
    };
    const Case cases[] = {
        {"{a}", {}, "{a}B"},              // a's value is not scanned for a again, but later for b
        {"{a}{a}", "b", "{a}{b}{a}{b}"},  // b excepted: its placeholders stay
        {"x{c}y{c}", {}, "xCyC"},
        {"{version} {c", {}, "{version} {c"},  // other names and open braces stay
        {"", {}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(fill_variables(c.text, vars, c.excepted), c.filled) << c.text;
    // Here {version} is not filled and stays as written.
    EXPECT_EQ(fill_guide_variables("{max_alternatives} {default_effort} {version}"), "2 standard {version}");
}

}  // namespace
}  // namespace tessarin::protocol
