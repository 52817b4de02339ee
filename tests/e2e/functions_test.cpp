// The functions command against the built binary: the overview, a function in
// detail through its own name, an alias and an internal name, categories, the
// limit, and the two usage errors, as text and as JSON.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/e2e/e2e_util.hpp"

namespace {

using json = nlohmann::ordered_json;
using tessarin_e2e::Result;
using tessarin_e2e::Sandbox;

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST(FunctionsCommand, OverviewAsTextAndJson) {
    Sandbox box;
    const Result text = box.run("functions");
    ASSERT_EQ(text.code, 0) << text.err;
    EXPECT_TRUE(
        first_line(text.out).ends_with(" functions in 21 categories; `tessarin functions --category NAME` "
                                       "lists one, `--all` lists everything"))
        << text.out;
    EXPECT_NE(text.out.find("\n  Calculus: diff, integrate, limit"), std::string::npos);
    EXPECT_TRUE(text.out.ends_with("\n") && !text.out.ends_with("\n\n"));
    // a limit without a word, category or --all plays no part
    EXPECT_EQ(box.run("functions --limit 0").out, text.out);

    const Result doc = box.run("functions --json");
    ASSERT_EQ(doc.code, 0) << doc.err;
    const json overview = json::parse(doc.out);
    std::vector<std::string> keys;
    for (const auto& [k, v] : overview.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"total", "categories", "documented", "described"}));
    EXPECT_EQ(overview["categories"].size(), 21u);
    EXPECT_EQ(overview["categories"][0], (json{{"name", "Abstract algebra"}, {"count", 55}}));
    EXPECT_EQ(overview["documented"].size(), 75u);
    EXPECT_EQ(overview["total"], 861);
}

TEST(FunctionsCommand, NamesShowOneFunctionInDetail) {
    Sandbox box;
    const Result alias = box.run("fn ln");
    ASSERT_EQ(alias.code, 0) << alias.err;
    EXPECT_EQ(first_line(alias.out), "log");
    EXPECT_NE(alias.out.find("\naliases: ln\n"), std::string::npos);

    const Result internal = box.run("functions discrete_limit");
    ASSERT_EQ(internal.code, 0) << internal.err;
    EXPECT_NE(internal.out.find("\ninternal: the parser reads it; it is never suggested or listed\n"),
              std::string::npos);

    const Result one = box.run("functions --json diff");
    ASSERT_EQ(one.code, 0) << one.err;
    const json doc = json::parse(one.out);
    ASSERT_EQ(doc["functions"].size(), 1u);
    EXPECT_EQ(doc["functions"][0]["name"], "diff");
    EXPECT_FALSE(doc.contains("more"));
}

TEST(FunctionsCommand, CategoriesLimitsAndErrors) {
    Sandbox box;
    // another case, and a part of one name
    const Result upper = box.run("functions --category TRIGONOMETRY --limit 2");
    ASSERT_EQ(upper.code, 0) << upper.err;
    EXPECT_EQ(upper.out, box.run("functions --category trigono --limit 2").out);
    EXPECT_NE(upper.out.find("(and 26 more: narrow with --category or raise --limit)"), std::string::npos);

    // a part of two names
    const Result two = box.run("functions --category ' Equation'");
    EXPECT_EQ(two.code, 2);
    EXPECT_EQ(two.out, "");
    EXPECT_NE(two.err.find("no unique category matches `equation`"), std::string::npos) << two.err;
    EXPECT_NE(two.err.find("run `tessarin functions` for the categories"), std::string::npos) << two.err;

    // --all with a limit lists five and the line about the rest
    const Result five = box.run("functions --all --limit 5");
    ASSERT_EQ(five.code, 0) << five.err;
    EXPECT_NE(five.out.find("(and 856 more: narrow with --category or raise --limit)\n"), std::string::npos);
    const json five_doc = json::parse(box.run("functions --all --limit 5 --json").out);
    EXPECT_EQ(five_doc["functions"].size(), 5u);
    EXPECT_EQ(five_doc["more"], 856);

    // a limit of 0 with a word: nothing to show, even in JSON mode; the word as typed
    const Result none = box.run("functions ' lim' --limit 0");
    EXPECT_EQ(none.code, 2);
    EXPECT_EQ(none.out, "");
    EXPECT_NE(none.err.find("no function matches ` lim`"), std::string::npos) << none.err;
    const Result none_json = box.run("functions --all --limit 0 --json");
    EXPECT_EQ(none_json.code, 2);
    EXPECT_NE(none_json.out.find("\"invalid_request\""), std::string::npos) << none_json.out;
}

}  // namespace
