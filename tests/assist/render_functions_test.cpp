#include "assist/render/functions.hpp"

#include "syntax/builtins.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tessarin::assist {
namespace {

using Names = std::vector<std::string>;

FunctionsEntries as_entries(const FunctionsSelection& s) {
    if (!std::holds_alternative<FunctionsEntries>(s)) throw std::runtime_error("not a list of entries");
    return std::get<FunctionsEntries>(s);
}

Names names_of(const FunctionsEntries e) {
    Names out;
    for (const FunctionInfo* f : e.entries) out.push_back(f->name);
    return out;
}

std::size_t listed_count() {
    std::size_t n = 0;
    for (const FunctionInfo& f : function_catalog()) n += f.visibility != Visibility::Internal;
    return n;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        out.push_back(text.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

TEST(FunctionsSelection, WordsSelectOneEntryOrSearch) {
    struct Case {
        std::optional<std::string_view> word;
        std::optional<std::string_view> category;
        std::optional<std::size_t> limit;
        Names names;  // the first names expected, or all of them when `exact`
        bool exact;
        std::size_t more;
    };
    const Case cases[] = {
        {"log", {}, {}, {"log"}, true, 0},                        // an exact name
        {"  ln\t", {}, {}, {"log"}, true, 0},                     // an alias, trimmed
        {"discrete_limit", {}, {}, {"discrete_limit"}, true, 0},  // internal, by its exact name
        {"LIM", {}, {}, {"limit"}, false, 0},                     // not a name: the search
        {"zzzzqqqq", {}, {}, {}, true, 0},                        // nothing matches
        {"lim", {}, 0, {}, true, 0},                              // limit 0 keeps nothing ...
        {"log", "calculus", {}, {}, true, 0},                     // the category filters an exact name too
        {"log", "ELEMENTARY", {}, {"log"}, true, 0},              // in another case
        {"sin", "trig", 1, {"sin"}, true, 0},                     // a part of one category's name
    };
    for (const Case& c : cases) {
        const FunctionsEntries e = as_entries(render_functions_search(c.word, c.category, c.limit, false));
        const Names got = names_of(e);
        if (c.exact) {
            EXPECT_EQ(got, c.names) << c.word.value_or("");
        } else {
            ASSERT_GE(got.size(), c.names.size()) << c.word.value_or("");
            EXPECT_EQ(Names(got.begin(), got.begin() + c.names.size()), c.names) << c.word.value_or("");
        }
        if (c.limit == 0u) {
            EXPECT_GT(e.more, 0u);  // ... and counts every selected entry in `more`
            EXPECT_EQ(e.more, as_entries(render_functions_search(c.word, c.category, {}, false)).entries.size());
        } else {
            EXPECT_EQ(e.more, c.more) << c.word.value_or("");
        }
    }
}

TEST(FunctionsSelection, SummaryAllAndCategories) {
    // no word, category or --all: the summary; white space alone is no word
    for (auto word : {std::optional<std::string_view>{}, std::optional<std::string_view>{"  "}}) {
        const auto s = render_functions_search(word, {}, {}, false);
        ASSERT_TRUE(std::holds_alternative<CatalogSummary>(s));
        EXPECT_EQ(std::get<CatalogSummary>(s).total, listed_count());
    }
    // --all: every listed function, core first, each group in name order
    const FunctionsEntries all = as_entries(render_functions_search({}, {}, {}, true));
    ASSERT_EQ(all.entries.size(), listed_count());
    EXPECT_EQ(all.entries.front()->visibility, Visibility::Core);
    EXPECT_EQ(all.more, 0u);
    const FunctionsEntries five = as_entries(render_functions_search({}, {}, 5, true));
    EXPECT_EQ(five.entries.size(), 5u);
    EXPECT_EQ(five.more, listed_count() - 5);
    // a limit equal to the selection keeps it whole
    const std::size_t calculus = count_categories().at("Calculus");
    const FunctionsEntries whole = as_entries(render_functions_search({}, "calculus", calculus, false));
    EXPECT_EQ(whole.entries.size(), calculus);
    EXPECT_EQ(whole.more, 0u);
    // shared by two names ("Differential and difference equations", "Equation solving") or by none
    for (std::string_view text : {" EQUATION ", "no such category"}) {
        const auto s = render_functions_search({}, text, {}, false);
        ASSERT_TRUE(std::holds_alternative<NoUniqueCategory>(s)) << text;
    }
    EXPECT_EQ(std::get<NoUniqueCategory>(render_functions_search({}, " EQUATION ", {}, false)).text, "equation");
}

TEST(FunctionsPages, SummaryPage) {
    const CatalogSummary s = summarize_catalog();
    const auto lines = lines_of(render_functions_list(s));
    // Language holds internal functions only, so it is not counted
    EXPECT_EQ(lines.at(0), std::to_string(listed_count()) +
                               " functions in 21 categories; `tessarin functions "
                               "--category NAME` lists one, `--all` lists everything");
    // padded to the longest name, "Differential and difference equations" (37 characters)
    EXPECT_EQ(lines.at(1), "  Abstract algebra" + std::string(21, ' ') + "  55");
    EXPECT_EQ(lines.at(22), "core functions (" + std::to_string(s.core.size()) +
                                "); `tessarin functions NAME` shows forms, parameters and examples:");
    EXPECT_TRUE(lines.at(23).starts_with("  Algebra: ")) << lines.at(23);
    EXPECT_NE(render_functions_list(s).find("  Calculus: diff, integrate, limit"), std::string::npos);
    EXPECT_NE(render_functions_list(s).back(), '\n');
}

TEST(FunctionsSelection, AnExactNameShowsTheCataloguesEntryBuiltAlone) {
    // Every built-in name, aliases included, shows exactly what the whole
    // catalogue holds for its function (the selection is used after the one
    // that made it is gone, as a caller's copy would be).
    const auto& catalog = function_catalog();
    for (const auto& b : syntax::builtin_functions()) {
        const FunctionsEntries e = as_entries(render_functions_search(b.name, {}, {}, false));
        ASSERT_EQ(e.entries.size(), 1u) << b.name;
        const auto it =
            std::find_if(catalog.begin(), catalog.end(), [&](const FunctionInfo& f) { return f.name == b.canonical; });
        ASSERT_NE(it, catalog.end()) << b.name;
        const FunctionInfo* shared[] = {&*it};
        EXPECT_EQ(render_function_detail(e.entries, 0), render_function_detail(shared, 0)) << b.name;
        EXPECT_EQ(render_functions_json(e.entries, 0), render_functions_json(shared, 0)) << b.name;
    }
    EXPECT_FALSE(build_entry("ln").has_value());  // an alias is no catalogue name of its own
    EXPECT_FALSE(build_entry("no_such_function").has_value());
}

TEST(FunctionsPages, DetailAndList) {
    const auto one = [](std::string_view name) {
        return render_function_detail(as_entries(render_functions_search(name, {}, {}, false)).entries, 0);
    };
    const auto diff = lines_of(one("diff"));
    EXPECT_EQ(diff.at(0), "diff");
    EXPECT_EQ(diff.at(1), "Derivative of an expression with respect to one or more variables.");
    EXPECT_EQ(diff.at(2), "category: Calculus");
    EXPECT_EQ(diff.at(3), "steps: yes");
    EXPECT_EQ(diff.at(4), "signatures:");
    EXPECT_EQ(diff.at(5), "  diff(f, x): The first derivative.");
    // the shared labels f and x are listed once
    ASSERT_GE(diff.size(), 14u);
    EXPECT_EQ(diff.at(8), "parameters:");
    EXPECT_EQ(diff.at(9), "  f: The expression or function to work on. Takes an expression.");
    EXPECT_EQ(diff.at(10), "  x: The variable to differentiate by. Takes a variable.");
    EXPECT_EQ(diff.at(11), "  n: The order: how many times to differentiate. Takes a whole number.");
    EXPECT_EQ(diff.at(12), "  y: The second variable. Takes a variable.");
    EXPECT_EQ(diff.at(13), "examples:");

    const auto internal = lines_of(one("discrete_limit"));
    EXPECT_EQ(internal.at(1), "(no description yet); the signature is generic");
    EXPECT_EQ(internal.at(3), "internal: the parser reads it; it is never suggested or listed");
    const auto log = lines_of(one("ln"));
    EXPECT_EQ(log.at(0), "log");
    EXPECT_EQ(log.at(3), "aliases: ln");
    // not described: neither parameters nor examples
    const std::string is_cert = one("is_chebyshev_certificate");
    EXPECT_EQ(is_cert.find("parameters:"), std::string::npos);
    EXPECT_EQ(is_cert.find("examples:"), std::string::npos);

    // a list: names padded, and the line about the rest
    const FunctionsEntries three = as_entries(render_functions_search("lim", {}, 3, false));
    const auto list = lines_of(render_function_detail(three.entries, three.more));
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list.at(3), "(and " + std::to_string(three.more) + " more: narrow with --category or raise --limit)");
    // a limit that leaves one entry shows it in detail, without the line
    const FunctionsEntries single = as_entries(render_functions_search("lim", {}, 1, false));
    EXPECT_EQ(render_function_detail(single.entries, single.more), one(single.entries.front()->name));
    EXPECT_EQ(render_function_detail({}, 4), "(and 4 more: narrow with --category or raise --limit)");
    EXPECT_EQ(render_function_detail({}, 0), "");
}

TEST(FunctionsPages, JsonEntries) {
    const FunctionsEntries e = as_entries(render_functions_search("is_chebyshev_certificate", {}, {}, false));
    const protocol::JsonValue doc = render_functions_json(e.entries, 0);
    EXPECT_FALSE(doc.contains("more"));
    const protocol::JsonValue& f = doc.at("functions").at(std::size_t{0});
    Names keys;
    for (const auto& [k, v] : f.items()) keys.push_back(k);
    EXPECT_EQ(keys, (Names{"name", "aliases", "category", "signatures", "summary", "examples", "steps", "visibility",
                           "described", "variants"}));
    // not described: no examples at the top or in any form
    EXPECT_TRUE(f.at("examples").empty());
    for (const auto& v : f.at("variants")) EXPECT_TRUE(v.at("examples").empty());
    EXPECT_EQ(f.at("visibility"), "advanced");

    const FunctionsEntries two = as_entries(render_functions_search("lim", {}, 2, false));
    const protocol::JsonValue more = render_functions_json(two.entries, two.more);
    EXPECT_EQ(more.at("more"), two.more);
    const protocol::JsonValue diff_doc =
        render_functions_json(as_entries(render_functions_search("diff", {}, {}, false)).entries, 0);
    const protocol::JsonValue& diff = diff_doc.at("functions").at(std::size_t{0});
    EXPECT_EQ(diff.at("variants").at(0).at("params").at(1).at("accepts").at(0).at("text"), "a variable");
    EXPECT_FALSE(diff.at("examples").empty());
}

}  // namespace
}  // namespace tessarin::assist
