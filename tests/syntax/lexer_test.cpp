/*
 * Checks the lexer mostly through tables of source text and expected outcome. For successful
 * input, tokens are flattened to one line of words, so a whole sequence is compared as a string;
 * failing input is checked by error code, byte span and message. Some tests keep a Lexer object of
 * their own, because its tokens and position stay readable after a failure. The last ones cover
 * bracket depth and the small helper functions.
 */
#include "syntax/lexer.hpp"

#include <gtest/gtest.h>

#include "platform/utf8_text.hpp"

namespace tessarin::syntax {
namespace {

// Indexed by the numeric value of TokenKind, so the order must follow that enum; inserting a kind
// there without a name here shifts every later label.
constexpr const char* kKindNames[] = {
    "Integer", "Decimal", "BigNumber", "String", "Name", "RawName", "(",  ")",  "[",  "]",       "{",  "}", ",",
    ";",       "Newline", ":",         ":=",     ".",    "..",      "'",  "!",  "+",  "-",       "*",  "/", "%",
    "^",       "=",       "!=",        "<",      "<=",   ">",       ">=", "->", "=>", "Radical", "End"};

// Tokens as "Kind:text" words; BigNumber precision as "@bits".
std::string words(const std::vector<Token>& tokens) {
    std::string out;
    for (const auto& t : tokens) {
        if (!out.empty()) out += ' ';
        out += kKindNames[static_cast<int>(t.kind)];
        // The colon is written even when the text is empty, so an empty raw name shows as
        // `RawName:`. Punctuation shows its label alone.
        if (has_text(t.kind)) out += ":" + t.text;
        if (t.precision) out += "@" + std::to_string(*t.precision);
    }
    return out;
}

// A failure becomes a string too, so a row that unexpectedly fails to lex shows its error code in
// the mismatch.
std::string lex_words(std::string_view text) {
    auto r = tokenize(text);
    if (!r) return "error " + std::string(r.error().code);
    return words(*r);
}

// Line breaks at the start or end of the text give no token, a run of them gives one Newline, and
// those inside any of the three bracket pairs are dropped.
TEST(Lexer, TokenSequences) {
    // Number text is kept as written, except that `E` becomes `e`. A fraction with 18 significant
    // digits becomes a BigNumber where 17 still give a Decimal, a plain integer stays Integer at
    // any length, and `@` makes either one a BigNumber. An exponent without digits is not part of
    // the number, so `2e+` gives three tokens. Some literals are split in two because a C++ hex
    // escape would otherwise swallow a following `b` or `c`.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", "End"},
        {"\n\nx\n\n\ny\n", "Name:x Newline Name:y Newline End"},
        {"(a\nb)", "( Name:a Name:b ) End"},
        {"[a\n]\n{\nb}", "[ Name:a ] Newline { Name:b } End"},
        {"a)\nb", "Name:a ) Newline Name:b End"},
        {"x # note\ny", "Name:x Newline Name:y End"},
        {"# only a comment", "End"},
        {"1.5E+3", "Decimal:1.5e+3 End"},
        {"1e5", "Decimal:1e5 End"},
        {"2.5e-3", "Decimal:2.5e-3 End"},
        {"007", "Integer:007 End"},
        {"123456789012345678901234567890", "Integer:123456789012345678901234567890 End"},
        {"0.1234567890123456789", "BigNumber:0.1234567890123456789 End"},
        {"0.12345678901234567", "Decimal:0.12345678901234567 End"},      // 17 significant digits
        {"0.123456789012345678", "BigNumber:0.123456789012345678 End"},  // 18
        {"1.5@53", "BigNumber:1.5@53 End"},
        {"2@100", "BigNumber:2@100 End"},
        {"2@0", "BigNumber:2@0 End"},
        {"2@4000000", "BigNumber:2@4000000 End"},
        {"1e-400", "Decimal:1e-400 End"},
        {"0e999", "Decimal:0e999 End"},
        {"1.", "Integer:1 . End"},
        {"1..5", "Integer:1 .. Integer:5 End"},
        {"2e", "Integer:2 Name:e End"},
        {"2ex", "Integer:2 Name:ex End"},
        {"2e+", "Integer:2 Name:e + End"},
        {"x.y", "Name:x . Name:y End"},
        {"a==b", "Name:a = Name:b End"},
        {"a=>b", "Name:a => Name:b End"},
        {"a=<b", "Name:a = < Name:b End"},
        {"a!=b!", "Name:a != Name:b ! End"},
        {"3!!", "Integer:3 ! ! End"},
        {"a:=b:c", "Name:a := Name:b : Name:c End"},
        {"x->y", "Name:x -> Name:y End"},
        {"**", "* * End"},
        {"f'' %", "Name:f ' ' % End"},
        {"_a$1 b2", "Name:_a$1 Name:b2 End"},
        {"x \xE2\x88\x88 S", "Name:x Name:in Name:S End"},
        {"2\xCF\x80", "Integer:2 Name:pi End"},
        {"\xC2\xAC\xE2\x88\xA7\xE2\x88\xA8\xE2\x88\x9E", "Name:not Name:and Name:or Name:inf End"},
        {"\xE2\x88\x92>", "- > End"},  // the two-character operators are ASCII only
        {"a\xC2\xB7"
         "b\xC3\x97"
         "c",
         "Name:a * Name:b * Name:c End"},
        {"\xE2\x86\x92\xE2\x87\x92\xE2\x89\xA0\xE2\x89\xA4\xE2\x89\xA5\xE2\x88\x9A", "-> => != <= >= Radical End"},
        {"\"a\\u{1F600}b\"",
         "String:a\xF0\x9F\x98\x80"
         "b End"},
        {"\"\\n\\t\\r\\\\\\\"\\u{00041}\"", "String:\n\t\r\\\"A End"},
        {"\"line\nbreak\"", "String:line\nbreak End"},
        {"`a\\`b` ``", "RawName:a`b RawName: End"},
        {"\"\xCF\x80\"", "String:\xCF\x80 End"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(lex_words(text), expected) << text;
}

TEST(Lexer, SpansAndSpaceBefore) {
    // Offsets count bytes: two blanks put x at 2, the line break is at 14, and the three-byte
    // symbol after it covers 15 to 18.
    auto r = tokenize("  x f(y) f (z)\n\xE2\x88\x88");
    ASSERT_TRUE(r);
    const auto& t = *r;
    ASSERT_EQ(t.size(), 12u);
    EXPECT_TRUE(t[0].space_before);   // x after leading spaces
    EXPECT_FALSE(t[2].space_before);  // ( of f(y)
    EXPECT_TRUE(t[6].space_before);   // ( of f (z)
    EXPECT_EQ(t[9].kind, TokenKind::Newline);
    EXPECT_EQ(t[9].start, 14u);
    EXPECT_EQ(t[9].end, 15u);
    // The flag is set here although `)` stands directly before the break.
    EXPECT_TRUE(t[9].space_before);
    EXPECT_TRUE(t[10].space_before);  // the first token of a line
    EXPECT_EQ(t[10].text, "in");
    EXPECT_EQ(t[10].start, 15u);
    EXPECT_EQ(t[10].end, 18u);
    // End has an empty span at the length of the text.
    EXPECT_EQ(t[11].start, 18u);
    EXPECT_EQ(t[11].end, 18u);

    auto plain = tokenize("x");
    ASSERT_TRUE(plain);
    EXPECT_FALSE((*plain)[0].space_before);
    // The token prints as `=`, but its span covers both characters of the source.
    auto eq = tokenize("a==b");
    EXPECT_EQ((*eq)[1].start, 1u);
    EXPECT_EQ((*eq)[1].end, 3u);
    // The span of a string includes its quotes: one blank, then four bytes, gives 1 to 5.
    auto str = tokenize(" \"ab\"");
    EXPECT_EQ((*str)[0].start, 1u);
    EXPECT_EQ((*str)[0].end, 5u);
    auto trailing = tokenize("x ");
    EXPECT_TRUE((*trailing)[1].space_before);
}

// The span is in bytes, with the end exclusive. An empty message means that the row does not check
// it.
struct ErrorCase {
    std::string_view text;
    std::string_view code;
    std::uint64_t start;
    std::uint64_t end;
    std::string message;
};

TEST(Lexer, Errors) {
    // What a span covers depends on the error. A missing leading digit marks only the point, while
    // a precision out of range marks the whole number, so `2@4000001` at 4 ends at 13. A malformed
    // byte counts as one character and is reported as U+FFFD. An unterminated raw identifier stops
    // before the line break, and escape errors start at the backslash.
    const ErrorCase cases[] = {
        {"a & b", "character.unexpected", 2, 3, "unexpected character `&` (U+0026)"},
        {"\x07", "character.unexpected", 0, 1, "unexpected character `\x07` (U+0007)"},
        {"x\xC2\xA0y", "character.unexpected", 1, 3, "unexpected character `\xC2\xA0` (U+00A0)"},
        {"\xF0\x9F\x98\x80", "character.unexpected", 0, 4, "unexpected character `\xF0\x9F\x98\x80` (U+1F600)"},
        {"\v", "character.unexpected", 0, 1, "unexpected character `\v` (U+000B)"},
        {"2@x", "character.unexpected", 1, 2, "unexpected character `@` (U+0040)"},
        {"\xFF", "character.unexpected", 0, 1, "unexpected character `\xEF\xBF\xBD` (U+FFFD)"},
        {"\"a\xC3\"", "character.unexpected", 2, 3, "unexpected character `\xEF\xBF\xBD` (U+FFFD)"},
        {".5", "number.no_leading_digit", 0, 1, "a number needs a digit before the point: write `0.5`, not `.5`"},
        {"x.5", "number.no_leading_digit", 1, 2, ""},
        {"1.5.3", "number.no_leading_digit", 3, 4, ""},
        {"1...5", "number.no_leading_digit", 3, 4, ""},
        {"1e400", "number.out_of_range", 0, 5, "number out of range"},
        {"1.797693134862316e308", "number.out_of_range", 0, 21, ""},
        {"x + 2@4000001", "number.precision_out_of_range", 4, 13, "precision out of range"},
        {"2@99999999999999999999", "number.precision_out_of_range", 0, 22, ""},
        {"\"abc", "string.unterminated", 0, 4, "unterminated string"},
        {"`ab\nc`", "raw.unterminated", 0, 3, "unterminated raw identifier"},
        {"`ab", "raw.unterminated", 0, 3, ""},
        {"\"\\", "escape.unterminated", 1, 2, "unterminated escape"},
        {"\"\\x\"", "escape.unknown", 1, 3, "unknown escape `\\x`"},
        {"`\\\"`", "escape.unknown", 1, 3, ""},
        {"\"\\`\"", "escape.unknown", 1, 3, ""},
        {"\"\\u0041\"", "escape.unicode_open", 1, 3, "expected `{` after `\\u`"},
        {"\"\\u{41\"", "escape.unicode_close", 1, 6, "expected `}` after the code point"},
        {"\"\\u{41", "escape.unicode_close", 1, 6, ""},
        {"\"\\u{}\"", "escape.not_a_code_point", 1, 5, "not a valid code point"},
        {"\"\\u{D800}\"", "escape.not_a_code_point", 1, 9, ""},
        {"\"\\u{110000}\"", "escape.not_a_code_point", 1, 11, ""},
        {"\"\\u{1000000000}\"", "escape.not_a_code_point", 1, 15, ""},
    };
    for (const auto& c : cases) {
        auto r = tokenize(c.text);
        // This leaves the whole test, not just the row, because the checks below read the error.
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error().code, c.code) << c.text;
        EXPECT_EQ(r.error().start, c.start) << c.text;
        EXPECT_EQ(r.error().end, c.end) << c.text;
        if (!c.message.empty()) {
            EXPECT_EQ(r.error().message, c.message) << c.text;
        }
        // Lexed for the spans only: the same tokens and error, without the rest.
        Lexer full(c.text);
        Lexer spans(c.text);
        // Must be set before tokenize runs on this lexer.
        spans.spans_only = true;
        ASSERT_FALSE(tokenize(full));
        const auto bare = tokenize(spans);
        ASSERT_FALSE(bare) << c.text;
        // This compares kinds, texts and precisions but not the offsets of the tokens; the line
        // below compares where both lexers stopped.
        EXPECT_EQ(words(spans.tokens), words(full.tokens)) << c.text;
        EXPECT_EQ(spans.pos, full.pos) << c.text;
        EXPECT_EQ(bare.error().code, c.code) << c.text;
        EXPECT_EQ(bare.error().start, c.start) << c.text;
        EXPECT_EQ(bare.error().end, c.end) << c.text;
        EXPECT_TRUE(bare.error().message.empty() && bare.error().excerpt.empty() && bare.error().args.empty())
            << c.text;
    }
    // The argument holds the bare character, without the backslash that the message shows.
    auto esc = tokenize("\"\\x\"");
    EXPECT_EQ(esc.error().args.at("escape"), DiagnosticArg::text("x"));
}

TEST(Lexer, KeepsTokensBeforeAnErrorForTheCaller) {
    Lexer lexer("a b & c");
    auto r = tokenize(lexer);
    ASSERT_FALSE(r);
    // No End token is added when lexing fails.
    EXPECT_EQ(words(lexer.tokens), "Name:a Name:b");
    EXPECT_EQ(lexer.pos, 4u);  // on the unexpected character
    // The caller may lex on from a later offset with a new lexer.
    Lexer rest(std::string_view("a b & c").substr(5));
    // This lexer sees only the substring, so its offsets start from zero: the name is at 1 here
    // and at 6 in the full text.
    ASSERT_TRUE(tokenize(rest));
    EXPECT_EQ(words(rest.tokens), "Name:c End");
}

TEST(Lexer, DepthNeverGoesBelowZero) {
    // If the depth fell below zero, the `(` in the second text would only bring it back to zero,
    // and the break after it would wrongly give a Newline.
    EXPECT_EQ(lex_words("))\na"), ") ) Newline Name:a End");
    EXPECT_EQ(lex_words(")(\na)\nb"), ") ( Name:a ) Newline Name:b End");
}

TEST(Lexer, CharacterHelpers) {
    // Two characters in three bytes: the first step moves by two, the second by one, and the third
    // has nothing left to pass.
    Lexer lexer("\xCF\x80x");
    EXPECT_EQ(advance_char(lexer), 0u);
    EXPECT_EQ(lexer.pos, 2u);
    advance_char(lexer);
    advance_char(lexer);
    EXPECT_EQ(lexer.pos, 3u);  // stays at the end

    char buf[4];
    // One character for each UTF-8 length, from one to four bytes. The buffer has no terminator,
    // so the view is built from the returned length.
    for (char32_t c : {U'A', U'\u00E9', U'\u221A', U'\U0001F600'}) {
        const std::size_t n = platform::encode_utf8(c, buf);
        Lexer back(std::string_view(buf, n));
        EXPECT_EQ(back.source.size(), c < 0x80 ? 1u : c < 0x800 ? 2u : c < 0x10000 ? 3u : 4u);
        advance_char(back);
        EXPECT_EQ(back.pos, n);  // one whole character
    }
}

TEST(Lexer, SignificantDigits) {
    // Leading zeros do not count, but zeros after the first nonzero digit do, so `1.50` and `100`
    // both have three. The exponent is left out, and a number made only of zeros has none.
    const std::pair<std::string_view, std::size_t> cases[] = {
        {"0.000123", 3}, {"1.50", 3}, {"100", 3},  {"0.0", 0}, {"123456789012345678.5", 19},
        {"1.5e+300", 2}, {"0", 0},    {"00012", 2}};
    for (const auto& [text, n] : cases) EXPECT_EQ(significant_digits(text), n) << text;
}

TEST(Lexer, TokenEquality) {
    // The two tokens differ in span and in space_before, which equality ignores; the precision,
    // removed from one of them below, does count.
    Token a{"1.5", 53, 0, 6, TokenKind::BigNumber, false, {}};
    Token b{"1.5", 53, 9, 12, TokenKind::BigNumber, true, {}};
    EXPECT_TRUE(token_eq(a, b));
    b.precision.reset();
    EXPECT_FALSE(token_eq(a, b));
    EXPECT_TRUE(token_eq(Token{{}, {}, 0, 1, TokenKind::RightParen, false, {}},
                         Token{{}, {}, 5, 6, TokenKind::RightParen, true, {}}));
    EXPECT_FALSE(
        token_eq(Token{"x", {}, 0, 1, TokenKind::Name, false, {}}, Token{"y", {}, 0, 1, TokenKind::Name, false, {}}));
    const Token c = a;
    EXPECT_TRUE(token_eq(a, c));
    // Checked separately because token_eq would not notice a changed offset.
    EXPECT_EQ(c.start, a.start);
}

}  // namespace
}  // namespace tessarin::syntax
