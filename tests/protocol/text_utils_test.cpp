/*
 * Tests the text helpers that deal with white space, joined line pieces and column widths.
 * `remove_whitespace` serves as the reference: it is checked against a list of characters, and
 * `equal_but_whitespace` is then held to its results. `words` runs `next_whitespace_word` to its
 * end over one state and collects what it gives.
 */
#include "protocol/text_utils.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tessarin::protocol {
namespace {

std::vector<std::string> words(std::string_view text) {
    WhitespaceWords state{text};
    std::vector<std::string> out;
    while (auto w = next_whitespace_word(state)) out.emplace_back(*w);
    // Asks once more after the end, since a finished state must go on giving nothing. An ASSERT
    // wouldn't compile here, as it does a plain return and this function returns a value.
    EXPECT_FALSE(next_whitespace_word(state));
    return out;
}

TEST(RemoveWhitespace, DropsExactlyTheWhiteSpaceProperty) {
    EXPECT_EQ(remove_whitespace("a\tb\nc\u00A0d\u3000e\u2028f\u0085g"), "abcdefg");
    EXPECT_EQ(remove_whitespace("a\u200Bb"), "a\u200Bb");  // ZERO WIDTH SPACE is not white space
    EXPECT_EQ(remove_whitespace("x\u180Ey"), "x\u180Ey");  // nor is MONGOLIAN VOWEL SEPARATOR
    EXPECT_EQ(remove_whitespace(""), "");
    // The literal is split because a hex escape takes in all the hex digits that follow, so
    // `\x80c` would be read as one escape.
    EXPECT_EQ(remove_whitespace(" a\u2003b\n\xe3\x80\x80"
                                "c "),
              "abc");
    const char32_t all[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x20,   0x85,   0xA0,   0x1680,
                            0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
                            0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    std::string every;
    for (char32_t c : all) platform::append_utf8(every, c);
    EXPECT_EQ(remove_whitespace(every), "");
    // Runs past the last listed character, 0x3000, so that a character wrongly taken as white
    // space is caught as well as one left out.
    for (char32_t c = 0; c < 0x3100; ++c) {
        const bool listed = std::find(std::begin(all), std::end(all), c) != std::end(all);
        EXPECT_EQ(is_white_space(c), listed) << static_cast<unsigned>(c);
    }
}

TEST(EqualButWhitespace, AgreesWithComparingTheStrippedTexts) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", ""},
        {"x^2/2", " x ^ 2 / 2\n"},
        {"x^2/2", "x^2/3"},
        {"x^2", "x^2/2"},
        {"\u00A0\u3000", ""},
        {"a\u200Bb", "ab"},
        {"\xc3 \xa9", "\xc3\xa9"},  // stray bytes that meet once the space is gone
        {"\xc3\xa9", "\xc3"},
    };
    for (const auto& [a, b] : cases) {
        const bool expected = remove_whitespace(a) == remove_whitespace(b);
        EXPECT_EQ(equal_but_whitespace(a, b), expected) << a << " | " << b;
        // Both orders are tried, because in a pair such as `x^2` and `x^2/2` either argument may
        // be the one that runs out first.
        EXPECT_EQ(equal_but_whitespace(b, a), expected) << b << " | " << a;
    }
}

TEST(ConcatLinePieces, JoinsTextsIgnoringStyles) {
    struct Piece {
        std::string text;
        int style;
    };
    EXPECT_EQ(concat_line_pieces(std::vector<Piece>{{"ab", 1}, {"", 2}, {"c", 3}}), "abc");
    EXPECT_EQ(concat_line_pieces(std::vector<Piece>{}), "");
}

TEST(NextWhitespaceWord, GivesTheRunsBetweenWhiteSpace) {
    EXPECT_EQ(words("  one\ttwo\n"), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(words("a\u3000b\u00A0c"), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(words("").empty());
    EXPECT_TRUE(words(" \t\u2003 ").empty());
    EXPECT_EQ(words("vim -u NONE"), (std::vector<std::string>{"vim", "-u", "NONE"}));
}

TEST(UsageTableColumnWidth, CountsCharactersOfTheWidestCell) {
    const std::vector<UsageRow> rows{{"é", "abc", "", "", ""}, {"ab", "a", "∫∫", "", "x"}};
    EXPECT_EQ(usage_table_column_width(rows, 0), 2u);
    EXPECT_EQ(usage_table_column_width(rows, 1), 3u);
    EXPECT_EQ(usage_table_column_width(rows, 2), 2u);
    // Tells characters from bytes: `é` alone is one character but two bytes in UTF-8.
    EXPECT_EQ(usage_table_column_width(std::vector<UsageRow>{{"é", "", "", "", ""}}, 0), 1u);
    EXPECT_FALSE(usage_table_column_width({}, 0));
}

}  // namespace
}  // namespace tessarin::protocol
