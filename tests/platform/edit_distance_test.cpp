#include "platform/edit_distance.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/utf8_text.hpp"

namespace tessarin::platform {
namespace {

TEST(EditDistance, CountsCharactersNotBytes) {
    struct Case {
        std::string_view a, b;
        std::size_t distance;
    };
    // A swap of two neighbours costs two edits ("ab", "ba").
    const Case cases[] = {
        {"flaw", "lawn", 2},      {"", "abc", 3},
        {"abc", "", 3},           {"ab", "ba", 2},
        {"\u03c0", "pi", 2},      {"same", "same", 0},
        {"kitten", "sitting", 3}, {"\u00e9t\u00e9", "ete", 2},
        {"\u00e9", "e", 1},       {"", "\u00e4\u00f6\u00fc", 3},
    };
    for (const auto& c : cases) EXPECT_EQ(edit_distance(c.a, c.b), c.distance) << c.a << " / " << c.b;
}

TEST(EditDistanceWithin, GivesTheDistanceUpToTheBoundAndOneMoreBeyond) {
    struct Case {
        std::string_view a, b;
        std::size_t bound, want;
    };
    // Both sides of the bound, and lengths too far apart to be measured.
    const Case cases[] = {
        {"kitten", "sitting", 3, 3}, {"kitten", "sitting", 2, 3},    {"", "", 0, 0},         {"abc", "", 2, 3},
        {"a", "abcdef", 2, 3},       {"abcd", "abdc", 1, 2},         {"abcd", "abdc", 2, 2}, {"xabc", "abcx", 2, 2},
        {"xabc", "abcx", 1, 2},      {"\u00e9t\u00e9", "ete", 2, 2},
    };
    std::vector<std::size_t> row;  // one row for every case, as callers keep it
    for (const auto& c : cases) {
        EXPECT_EQ(edit_distance_within(scalar_values(c.a), scalar_values(c.b), c.bound, row), c.want)
            << c.a << " / " << c.b << " within " << c.bound;
        EXPECT_EQ(std::min(edit_distance(c.a, c.b), c.bound + 1), c.want) << c.a << " / " << c.b;
    }
}

}  // namespace
}  // namespace tessarin::platform
