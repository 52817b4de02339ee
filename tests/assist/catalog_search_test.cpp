/*
 * Pins how the catalogue search scores functions and in what order it lists them. The first test
 * scores single entries against words already in lower case; the others read whole result lists,
 * for typed text and for empty text. A lower score ranks first, so the scores in the table explain
 * the order expected of the lists.
 */
#include "assist/catalog_search.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace tessarin::assist {
namespace {

const FunctionInfo& searched_entry(std::string_view name) {
    for (const FunctionInfo& f : function_catalog()) {
        if (f.name == name) return f;
    }
    // The function returns a reference and has no empty answer, so a name missing from the
    // catalogue ends the test with an exception that names it.
    throw std::runtime_error("no catalogue entry " + std::string(name));
}

std::vector<std::string> searched_names(std::string_view text) {
    std::vector<std::string> out;
    for (const FunctionInfo* f : search_catalog(text)) out.push_back(f->name);
    return out;
}

TEST(SearchScore, ByNameAliasDistanceAndSummary) {
    struct Case {
        const char* function;
        const char* lowered;
        // No value means no match, which differs from 0, the best score.
        std::optional<unsigned> score;
    };
    // The rows matched by distance score 2 plus the number of edits: one edit gives 3, two give 4,
    // and three are no match. A swap of neighbouring letters costs two edits. A match in the
    // summary alone scores 8, behind all of these.
    const Case cases[] = {
        {"limit", "lim", 0u},                 // a prefix
        {"limit", "imi", 1u},                 // inside the name
        {"log", "ln", 0u},                    // through the alias
        {"integrate", "integrate", 0u},       // the whole name is a prefix
        {"integrate", "itnegrate", 4u},       // two letters swapped: distance 2
        {"integrate", "integrata", 3u},       // distance 1
        {"module", "modulus", 4u},            // distance 2, one character longer
        {"integrate", "antiderivative", 8u},  // only the summary
        {"abs", "modulus", 8u},
        {"power_mod", "modulus", 8u},
        {"sin", "sinxyz", std::nullopt},  // distance 3
        {"sin", "s", 0u},
        {"sin", "sx", 4u},                                   // one shorter, distance 2
        {"discrete_limit", "discrete_limit", std::nullopt},  // internal
        {"limit", "LIM", std::nullopt},                      // the caller lower-cases
    };
    for (const Case& c : cases) {
        EXPECT_EQ(search_score(searched_entry(c.function), c.lowered), c.score) << c.function << " / " << c.lowered;
    }
}

TEST(SearchCatalog, OrdersByScoreVisibilityAndName) {
    // lower-cased before scoring
    ASSERT_FALSE(search_catalog("LIM").empty());
    EXPECT_EQ(search_catalog("LIM").front()->name, "limit");
    EXPECT_EQ(searched_names("ln").front(), "log");

    const auto modulus = searched_names("modulus");
    // A name that is not in the results gets the list's size as its index, which the next line
    // rules out for `module`.
    const auto at = [&](std::string_view n) { return std::find(modulus.begin(), modulus.end(), n) - modulus.begin(); };
    ASSERT_LT(at("module"), static_cast<long>(modulus.size()));
    // `module` is two edits from "modulus" and scores 4, ahead of the 8 that `abs` gets from its
    // summary.
    EXPECT_LT(at("module"), at("abs"));
    EXPECT_LT(at("abs"), at("power_mod"));  // same score, abs is Core
    EXPECT_EQ(searched_names("antiderivative").front(), "integrate");

    // an internal function is left out even when its name is typed exactly
    const auto internal = searched_names("discrete_limit");
    EXPECT_EQ(std::find(internal.begin(), internal.end(), "discrete_limit"), internal.end());
    EXPECT_TRUE(search_catalog("zzzzqqqq").empty());
}

TEST(SearchCatalog, EmptyTextListsEveryVisibleFunctionCoreFirst) {
    const auto all = search_catalog("");
    std::size_t visible = 0;
    for (const FunctionInfo& f : function_catalog()) visible += f.visibility != Visibility::Internal;
    ASSERT_EQ(all.size(), visible);
    // True while the walk is still in the leading Core block. The first other function clears it,
    // and a Core function after that fails.
    bool in_core = true;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const bool core = all[i]->visibility == Visibility::Core;
        EXPECT_FALSE(core && !in_core) << all[i]->name << " comes after a function that is not Core";
        in_core = core;
        // Names are compared only between neighbours of the same group, since the order starts
        // afresh where Core ends. The strict comparison also rules out a function listed twice in
        // a row.
        if (i > 0 && (all[i - 1]->visibility == Visibility::Core) == core) {
            EXPECT_LT(all[i - 1]->name, all[i]->name);
        }
    }
    // The loop would also accept a list with no Core function at all; this does not.
    EXPECT_EQ(all.front()->visibility, Visibility::Core);
}

}  // namespace
}  // namespace tessarin::assist
