/*
 * Checks two editor helpers: classify_tokens, which splits possibly broken text into tokens and
 * error spans, and call_at_cursor, which reads those tokens to find the call around a cursor.
 * Fixed cases pin exact kinds and byte offsets. For long mixed input, classified_by_relexing
 * builds the expected result step by step from syntax::tokenize, and described turns both results
 * into strings for comparison. Offsets count bytes of the whole text, also after an error.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "assist/editor.hpp"
#include "syntax/lexer.hpp"

namespace tessarin::assist {
namespace {

using syntax::TokenKind;
using Spans = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

std::vector<TokenKind> kinds(const EditorTokens& t) {
    std::vector<TokenKind> out;
    for (const auto& tok : t.tokens) out.push_back(tok.kind);
    return out;
}

TEST(ClassifyTokens, CleanInput) {
    const auto t = classify_tokens("sin(x)");
    EXPECT_EQ(kinds(t), (std::vector{TokenKind::Name, TokenKind::LeftParen, TokenKind::Name, TokenKind::RightParen,
                                     TokenKind::EndOfInput}));
    EXPECT_TRUE(t.error_spans.empty());
}

TEST(ClassifyTokens, UnterminatedStringRunsToTheEnd) {
    const auto t = classify_tokens("f(\"abc");
    EXPECT_EQ(kinds(t), (std::vector{TokenKind::Name, TokenKind::LeftParen, TokenKind::EndOfInput}));
    // The quote opens at byte 2 and the text ends at 6, so the span takes in the quote itself and
    // no string token appears.
    EXPECT_EQ(t.error_spans, (Spans{{2, 6}}));
    EXPECT_EQ(t.tokens.back().start, 6u);
}

TEST(ClassifyTokens, LexingResumesAfterTheError) {
    // A raw name cut by a line feed: the span stops at the line feed.
    const auto raw = classify_tokens("a `b\nc");
    EXPECT_EQ(raw.error_spans, (Spans{{2, 4}}));
    // Guards the size() - 2 lookups below, which read the token just before EndOfInput.
    ASSERT_GE(raw.tokens.size(), 3u);
    EXPECT_EQ(raw.tokens[0].text, "a");
    EXPECT_EQ(raw.tokens.back().kind, TokenKind::EndOfInput);
    EXPECT_EQ(raw.tokens[raw.tokens.size() - 2].text, "c");
    EXPECT_EQ(raw.tokens[raw.tokens.size() - 2].start, 5u);

    // An unexpected character between tokens; offsets are into the whole text.
    const auto odd = classify_tokens("x \xe2\x82\xac y \xe2\x82\xac z");
    EXPECT_EQ(odd.error_spans, (Spans{{2, 5}, {8, 11}}));
    std::vector<std::string> names;
    for (const auto& tok : odd.tokens)
        if (tok.kind == TokenKind::Name) names.push_back(tok.text + "@" + std::to_string(tok.start));
    EXPECT_EQ(names, (std::vector<std::string>{"x@0", "y@6", "z@12"}));
}

// Each round adds four bytes, a three-byte sign and a space, so the hundredth span starts at 99 *
// 4 = 396 and ends at 399. The one after it is a catch-all from there to the end of the text, 600,
// however many errors are left.
TEST(ClassifyTokens, AtMostOneHundredAndOneErrorSpans) {
    std::string text;
    for (int i = 0; i < 150; ++i) text += "\xe2\x82\xac ";
    const auto t = classify_tokens(text);
    ASSERT_EQ(t.error_spans.size(), 101u);
    EXPECT_EQ(t.error_spans[99], (std::pair<std::uint64_t, std::uint64_t>{396, 399}));
    EXPECT_EQ(t.error_spans[100], (std::pair<std::uint64_t, std::uint64_t>{399, text.size()}));
    for (const auto& [s, e] : t.error_spans) EXPECT_LE(s, e);
}

// Lexing each stretch afresh and in full, as the classification is defined:
// the rest from the last error, then the text before the error, shortened
// while it fails earlier.
EditorTokens classified_by_relexing(std::string_view text) {
    // Clamps the offset to the text, then steps back over continuation bytes (10xxxxxx) to the
    // start of the character. An offset of 3 in "abc\x80" thus becomes 2.
    auto boundary = [](std::string_view s, std::uint64_t at) {
        auto i = static_cast<std::size_t>(std::min<std::uint64_t>(at, s.size()));
        while (i > 0 && i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
        return i;
    };
    auto append = [](EditorTokens& out, std::vector<syntax::Token> tokens, std::size_t by, bool end) {
        for (auto& t : tokens) {
            // A prefix that was cut off at an error has an end token of its own, which must not
            // appear in the middle of the result.
            if (!end && t.kind == TokenKind::EndOfInput) continue;
            t.start += by, t.end += by;
            out.tokens.push_back(std::move(t));
        }
    };
    EditorTokens out;
    for (std::size_t p = 0;;) {
        const std::string_view rest = text.substr(p);
        auto lexed = syntax::tokenize(rest);
        if (lexed) {
            append(out, std::move(*lexed), p, true);
            break;
        }
        std::size_t pos = boundary(rest, lexed.error().start);
        // Cutting the text at the error can make the remaining prefix fail too, so the cut moves
        // back to that failure and the prefix is lexed again. If the new failure lies no earlier,
        // the loop stops without adding tokens, and the error span starts at the last cut.
        for (;;) {
            auto prefix = syntax::tokenize(rest.substr(0, pos));
            if (prefix) {
                append(out, std::move(*prefix), p, false);
                break;
            }
            const std::size_t earlier = boundary(rest, std::min<std::uint64_t>(prefix.error().start, pos));
            if (earlier >= pos) break;
            pos = earlier;
        }
        // The next stretch must start after at least one byte, or the outer loop would not
        // advance, and it must start on a character. With u = 0 before a three-byte sign, the loop
        // passes 1 and 2 and stops at 3.
        std::size_t u = std::max(boundary(rest, lexed.error().end), pos);
        while (u == 0 || (u < rest.size() && (static_cast<unsigned char>(rest[u]) & 0xC0) == 0x80)) ++u;
        out.error_spans.emplace_back(p + pos, p + u);
        p += u;
        // The remainder becomes one span without being lexed, so the result then has no EndOfInput
        // token.
        if (out.error_spans.size() == 100) {
            if (p < text.size()) out.error_spans.emplace_back(p, text.size());
            break;
        }
    }
    return out;
}

// Writes a token as kind:text@start-end, with an "s" after it when space came before, and a span
// as [start,end), so that a mismatch prints both results in full.
std::string described(const EditorTokens& t) {
    std::string out;
    for (const auto& tok : t.tokens)
        out += std::to_string(static_cast<int>(tok.kind)) + ":" + tok.text + "@" + std::to_string(tok.start) + "-" +
               std::to_string(tok.end) + (tok.space_before ? "s " : " ");
    for (const auto& [s, e] : t.error_spans) out += "[" + std::to_string(s) + "," + std::to_string(e) + ")";
    return out;
}

TEST(ClassifyTokens, ManyErrorsGiveWhatLexingEachStretchAfreshGives) {
    // Errors of every kind, inside strings and raw names, after a line break
    // within brackets (depth starts again at each stretch), on stray
    // continuation bytes that move the span back into the token before.
    const std::string pieces[] = {
        "f(x\n",  "\xe2\x82\xac", "abc\x80",  "1.5\x80",      "\"a\\q\" ",       "`r\\u{41` ", "\"\xc3\" ", ".5 ",
        "1e999 ", "2@9999999 ",   "(\n\ny) ", "\xcf\x80\x80", "\"\\u{110000}\"", "`a\nb` ",    "\"open"};
    std::string text;
    for (int round = 0; round < 9; ++round)
        for (const std::string& p : pieces) text += p;
    const std::string shorter = text.substr(0, 300);
    // The variants shift where errors fall: the 300-byte cut ends right after "2@" in the fourth
    // round, the leading piece 14 puts an unclosed quote before everything, and substr(7) drops
    // the first two pieces (4 + 3 bytes).
    for (const std::string& t : {text, shorter, std::string(pieces[14]) + text, text.substr(7)}) {
        EXPECT_EQ(described(classify_tokens(t)), described(classified_by_relexing(t)));
    }
}

TEST(ClassifyTokens, SpansStayOnCharacterBoundaries) {
    for (std::string text : {"\xe2\x82\xac",
                             "a\xff"
                             "b",
                             "\"\xc3\xa9", "1..\xc3\xa9\xc3", "`\xe2\x82"}) {
        const auto t = classify_tokens(text);
        // The end of the text counts as a boundary even when its last character is incomplete;
        // offsets past it do not.
        auto boundary = [&](std::uint64_t i) {
            return i == text.size() || (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80);
        };
        for (const auto& [s, e] : t.error_spans) {
            EXPECT_TRUE(boundary(s) && boundary(e) && s <= e && e <= text.size()) << text;
        }
        for (const auto& tok : t.tokens) EXPECT_TRUE(boundary(tok.start) && boundary(tok.end)) << text;
    }
}

// Only the innermost open bracket matters, and a space before the parenthesis means no call. In a
// method call the receiver counts as argument 0, so after "x.series(a, " the index is 2. Inside a
// list the call is still reported with the list's argument index, but the last field is false. A
// raw name gives an empty function name.
TEST(CallAtCursor, Cases) {
    // The expected value holds the keyword names seen so far, their argument indexes, the function
    // name, the index at the cursor, and whether the cursor is directly in the call.
    const struct {
        std::string_view text;
        std::uint64_t cursor;
        std::optional<CallAtCursor> expected;
    } cases[] = {
        {"f(", 2, CallAtCursor{{}, {}, "f", 0, true}},
        {"f(x)", 2, CallAtCursor{{}, {}, "f", 0, true}},
        {"f(x)", 4, std::nullopt},
        {"f(x, y", 6, CallAtCursor{{}, {}, "f", 1, true}},
        {"x.series(a, ", 12, CallAtCursor{{}, {}, "series", 2, true}},
        {"x.series(", 9, CallAtCursor{{}, {}, "series", 1, true}},
        {"f([1, 2", 7, CallAtCursor{{}, {}, "f", 0, false}},
        {"f (x", 4, std::nullopt},
        {"(x", 2, std::nullopt},
        {"`my f`(a", 8, CallAtCursor{{}, {}, "", 0, true}},
        {"series(f, x = 0, order = 5, ", 28, CallAtCursor{{"x", "order"}, {1, 2}, "series", 3, true}},
        {"g(h(1), k = ", 12, CallAtCursor{{"k"}, {1}, "g", 1, true}},
        {"g(h(1, z = 2", 12, CallAtCursor{{"z"}, {1}, "h", 1, true}},
    };
    for (const auto& c : cases) {
        const auto t = classify_tokens(c.text);
        EXPECT_EQ(call_at_cursor(t.tokens, c.cursor), c.expected) << c.text << " @" << c.cursor;
    }
}

}  // namespace
}  // namespace tessarin::assist
