#include "platform/utf8_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tessarin::platform {
namespace {

using namespace std::string_view_literals;

// What starts at the front of each text: a well-formed sequence or the maximal
// ill-formed subpart that one U+FFFD replaces.
TEST(Utf8Scan, SequencesAndMaximalSubparts) {
    struct Case {
        std::string_view bytes;
        std::size_t length;
        bool valid;
        bool truncated;
    };
    const Case cases[] = {
        {"a"sv, 1, true, false},
        {"\x7F"sv, 1, true, false},
        {"\u00E9"sv, 2, true, false},
        {"\u20AC"sv, 3, true, false},
        {"\U0001F600"sv, 4, true, false},
        {"\U0010FFFF"sv, 4, true, false},
        {"\x80"sv, 1, false, false},      // a continuation byte alone
        {"\xC0\x80"sv, 1, false, false},  // overlong NUL
        {"\xC1\xBF"sv, 1, false, false},
        {"\xE0\x80\x80"sv, 1, false, false},  // overlong three-byte form
        {"\xE0\xA0"sv, 2, false, true},       // cut off by the end
        {"\xED\xA0\x80"sv, 1, false, false},  // a surrogate
        {"\xED\x9F\xBF"sv, 3, true, false},   // the last code point before them
        {"\xF0\x8F\xBF\xBF"sv, 1, false, false},
        {"\xF4\x90\x80\x80"sv, 1, false, false},  // above U+10FFFF
        {"\xF5\x80\x80\x80"sv, 1, false, false},
        {"\xFF"sv, 1, false, false},
        {"\xF0\x9F\x98"sv, 3, false, true},
        {"\xF0\x9F\x98x"sv, 3, false, false},  // a wrong byte after three good ones
        {"\xE2\x82x"sv, 2, false, false},
    };
    for (const auto& c : cases) {
        const Utf8Scan scan = utf8_scan(c.bytes, 0);
        EXPECT_EQ(scan.length, c.length) << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(scan.valid, c.valid) << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(scan.truncated, c.truncated) << testing::PrintToString(std::string(c.bytes));
        EXPECT_EQ(utf8_sequence_length(c.bytes, 0), c.valid ? c.length : 0);
        EXPECT_EQ(utf8_char_length(c.bytes, 0), c.valid ? c.length : 1);
    }
    EXPECT_EQ(utf8_sequence_length("ab", 2), 0u);
}

// Every scalar value encodes and decodes back in its shortest form; the
// surrogates' encodings are refused.
TEST(Utf8Scan, RoundTripsEveryScalarValue) {
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        char buf[4];
        const std::size_t n = encode_utf8(c, buf);
        const std::string_view bytes(buf, n);
        std::size_t pos = 0;
        const auto back = decode_utf8(bytes, pos);
        const bool surrogate = c >= 0xD800 && c <= 0xDFFF;
        if (surrogate) {
            ASSERT_FALSE(back) << static_cast<unsigned>(c);
            ASSERT_EQ(pos, 0u);
        } else {
            ASSERT_EQ(back, c) << static_cast<unsigned>(c);
            ASSERT_EQ(pos, n);
            ASSERT_EQ(n, c < 0x80 ? 1u : c < 0x800 ? 2u : c < 0x10000 ? 3u : 4u);
        }
    }
}

TEST(Utf8Text, LossyDecodingAndConversion) {
    const std::string_view mixed = "a\xE2\x82x\xFF\u00E9\xF0\x9F\x98"sv;
    EXPECT_EQ(to_valid_utf8(mixed), "a\uFFFD\uFFFDx\uFFFD\u00E9\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(to_valid_utf8(mixed, Replacement::maximal_subpart), "a\uFFFDx\uFFFD\u00E9\uFFFD");
    EXPECT_EQ(to_valid_utf8("plain \u2211"), "plain \u2211");
    EXPECT_EQ(decode_utf8_lossy(mixed), U"a\uFFFD\uFFFDx\uFFFD\u00E9\uFFFD\uFFFD\uFFFD");
    EXPECT_TRUE(is_valid_utf8(to_valid_utf8(mixed)));
    EXPECT_FALSE(is_valid_utf8(mixed));
    EXPECT_TRUE(is_valid_utf8(""));
}

TEST(Utf8Text, ValidityIsSeenAtEveryPlaceOfALongText) {
    // The check takes ASCII several bytes at a time: a fault or a character
    // at any place of a block, or in the tail after the last block, counts.
    for (std::size_t at = 0; at < 80; ++at) {
        std::string text(80, 'a');
        text[at] = '\xff';
        EXPECT_FALSE(is_valid_utf8(text)) << at;
        text[at] = '\xc3';
        EXPECT_FALSE(is_valid_utf8(text)) << at;  // a lead byte without its continuation
        std::string accented(80, 'a');
        accented.insert(at, "\xc3\xa9");
        EXPECT_TRUE(is_valid_utf8(accented)) << at;
        accented.insert(at, "\xed\xa0\x80");  // a surrogate
        EXPECT_FALSE(is_valid_utf8(accented)) << at;
    }
}

TEST(Utf8Text, OneReplacementPerMaximalIllFormedPart) {
    const std::string r = "\xEF\xBF\xBD";
    const std::pair<std::string_view, std::string> cases[] = {
        {"", ""},
        {"plain \xc3\xa9 \xe6\xbc\xa2 \xf0\x9f\x98\x80", "plain \xc3\xa9 \xe6\xbc\xa2 \xf0\x9f\x98\x80"},
        {"a\xff"
         "b",
         "a" + r + "b"},
        {"\x80\x80", r + r},
        {"\xe2\x82", r},  // a cut sequence is one part
        {"\xe2\x82"
         "a",
         r + "a"},
        {"\xf0\x9f\x98", r},
        {"\xc0\xaf", r + r},                  // overlong: no lead byte can start it
        {"\xed\xa0\x80", r + r + r},          // a surrogate
        {"\xf4\x90\x80\x80", r + r + r + r},  // above U+10FFFF
        {"\xe0\x80", r + r},
        {std::string_view("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& [bytes, expected] : cases)
        EXPECT_EQ(to_valid_utf8(bytes, Replacement::maximal_subpart), expected) << testing::PrintToString(bytes);
}

TEST(Utf8Text, CharactersAndBoundaries) {
    EXPECT_EQ(count_chars(""), 0u);
    EXPECT_EQ(count_chars("\u03C0x\U0001F600"), 3u);
    EXPECT_EQ(count_chars("\x80\x80"sv), 2u);  // each stray byte counts once
    const std::string_view text = "a\u00E9b";  // a, two bytes, b
    const bool expected[] = {true, true, false, true, true, false};
    for (std::size_t i = 0; i < std::size(expected); ++i) EXPECT_EQ(is_char_boundary(text, i), expected[i]) << i;
}

TEST(Utf8Text, WhiteSpaceTrimming) {
    const std::string_view text = "\u3000\t x \u00A0y\u2029\n"sv;
    EXPECT_EQ(trim_white_space(text), "x \u00A0y");
    EXPECT_EQ(trim_white_space_start(text), "x \u00A0y\u2029\n");
    EXPECT_EQ(trim_white_space_end(text), "\u3000\t x \u00A0y");
    EXPECT_EQ(trim_white_space(" \x85 "sv), "\x85");    // a stray byte is no NEL
    EXPECT_EQ(trim_white_space(" \u200B "), "\u200B");  // nor is a zero-width space white space
}

TEST(QuotedLiteral, EscapesWhatWouldHideTheText) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"1.x", R"("1.x")"},
        {"", R"("")"},
        {R"(a"b\c)", R"("a\"b\\c")"},
        {"t\tr\rn\n", R"("t\tr\rn\n")"},
        {std::string_view("\0\x1b\x7f", 3), R"("\u{0}\u{1b}\u{7f}")"},
        {"\u0085 \u00e9", R"("\u{85} é")"},  // C1 controls escaped, other characters kept
        {"a\xff"
         "b",
         "\"a\uFFFDb\""},  // not UTF-8: the replacement character
    };
    for (const auto& [text, quoted] : cases) EXPECT_EQ(quoted_literal(text), quoted) << text;
}

TEST(ContainsText, ByteExact) {
    EXPECT_TRUE(contains_text("", ""));
    EXPECT_TRUE(contains_text("abc", ""));
    EXPECT_FALSE(contains_text("ab", "abc"));
    EXPECT_TRUE(contains_text("abc", "abc"));
    EXPECT_FALSE(contains_text("abd", "abc"));
    EXPECT_TRUE(contains_text("integrate", "grat"));
    EXPECT_FALSE(contains_text("Integrate", "integ"));
}

}  // namespace
}  // namespace tessarin::platform
