#include "platform/edit_distance.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tessarin::platform
