#include "src/config/color.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using tessarin::config::parse_color;
using tessarin::config::TermColor;
using K = TermColor::Kind;

TEST(ParseColor, ReadsHexNamesAndIndexes) {
    const std::vector<std::pair<std::string_view, std::optional<TermColor>>> cases = {
        {"#FFB366", TermColor::from_rgb(255, 179, 102)},
        {" #FFB366 ", TermColor::from_rgb(255, 179, 102)},
        {"#abc", TermColor::from_rgb(170, 187, 204)},
        {"#fa0", TermColor::from_rgb(255, 170, 0)},
        {"#ffb36", std::nullopt},
        {"#ggg", std::nullopt},
        {"#", std::nullopt},
        {"#ffb3667", std::nullopt},
        {"light-blue", TermColor::named(K::lightblue)},
        {"Light Blue", TermColor::named(K::lightblue)},
        {"light_blue", TermColor::named(K::lightblue)},
        {"bright blue", TermColor::named(K::lightblue)},
        {"grey", TermColor::named(K::gray)},
        {"silver", TermColor::named(K::gray)},
        {"light black", TermColor::named(K::darkgray)},
        {"light white", TermColor::named(K::white)},
        {"light gray", TermColor::named(K::white)},
        {"Reset", TermColor::named(K::reset)},
        {"0", TermColor::from_index(0)},
        {"7", TermColor::from_index(7)},
        {"+7", TermColor::from_index(7)},
        {"255", TermColor::from_index(255)},
        {"0255", TermColor::from_index(255)},
        {"256", std::nullopt},
        {"-1", std::nullopt},
        {"", std::nullopt},
        {" \t ", std::nullopt},
        {"purple", std::nullopt},
        {"\u00a0red\u3000", TermColor::named(K::red)},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(parse_color(text), want) << text;
}

}  // namespace
