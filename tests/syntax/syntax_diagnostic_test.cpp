/*
 * Checks how a syntax diagnostic is put together: a code selects a template, the arguments fill
 * its placeholders, and a byte offset in the source becomes a line, a column and an excerpt.
 * Rendering is tested on its own first, including inputs for which it yields nothing.
 * `make_diagnostic` is then tested for the position and for what survives when rendering fails.
 */
#include "syntax/syntax_diagnostic.hpp"

#include <gtest/gtest.h>

#include <set>

namespace tessarin::syntax {
namespace {

DiagnosticArgs args_of(std::initializer_list<std::pair<std::string_view, DiagnosticArg>> entries) {
    DiagnosticArgs args;
    for (const auto& [k, v] : entries) args.emplace(k, v);
    return args;
}

TEST(DiagnosticTable, HoldsTwentySixDistinctCodesLookedUpExactly) {
    std::set<std::string_view> codes;
    for (const auto& m : parse_messages()) codes.insert(m.code);
    // The table and the set having the same size proves that no code occurs twice. Adding a
    // message means updating both counts.
    EXPECT_EQ(parse_messages().size(), 26u);
    EXPECT_EQ(codes.size(), 26u);
    ASSERT_NE(message_template("token.expected"), nullptr);
    EXPECT_EQ(message_template("token.expected")->text, "expected {expected}, found {found}");
    EXPECT_EQ(message_template("Token.expected"), nullptr);
    EXPECT_EQ(message_template("token"), nullptr);
}

struct RenderCase {
    const char* name;
    std::string_view code;
    DiagnosticArgs args;
    // Empty when rendering must give nothing at all instead of a partly filled message.
    std::optional<std::string> expected;
};

TEST(RenderMessage, FillsPlaceholdersAndEscapes) {
    // A phrase argument is itself a code to look up, and it is refused if the code is unknown or
    // its template has a placeholder. Inserted text is not scanned again, so `{x}}` comes out
    // unchanged.
    const RenderCase cases[] = {
        {"phrase as found", "token.unexpected", args_of({{"found", DiagnosticArg::message("found.end_of_input")}}),
         "unexpected the end of the input"},
        {"text as found", "token.unexpected", args_of({{"found", DiagnosticArg::text("`)`")}}), "unexpected `)`"},
        {"literal open brace", "escape.unicode_open", {}, "expected `{` after `\\u`"},
        {"literal close brace", "escape.unicode_close", {}, "expected `}` after the code point"},
        {"backslash before placeholder", "escape.unknown", args_of({{"escape", DiagnosticArg::text("q")}}),
         "unknown escape `\\q`"},
        {"two arguments", "character.unexpected",
         args_of({{"character", DiagnosticArg::text("&")}, {"code_point", DiagnosticArg::text("0026")}}),
         "unexpected character `&` (U+0026)"},
        {"missing argument", "token.expected", args_of({{"expected", DiagnosticArg::text("`)`")}}), std::nullopt},
        {"unknown code", "no.such.code", {}, std::nullopt},
        {"phrase with unknown code", "token.unexpected", args_of({{"found", DiagnosticArg::message("found.nothing")}}),
         std::nullopt},
        {"phrase that has a placeholder", "token.unexpected",
         args_of({{"found", DiagnosticArg::message("token.unexpected")}}), std::nullopt},
        {"argument values are not re-expanded", "token.unexpected", args_of({{"found", DiagnosticArg::text("{x}}")}}),
         "unexpected {x}}"},
    };
    for (const auto& c : cases) EXPECT_EQ(render_message(c.code, c.args), c.expected) << c.name;
}

struct PositionCase {
    std::string source;
    std::uint64_t start;
    std::uint64_t line;
    std::uint64_t column;
    std::string excerpt;
};

TEST(MakeDiagnostic, LineColumnAndExcerpt) {
    // The letter takes two bytes, so this is 250 characters in 500 bytes, and the first 400 bytes
    // are exactly 200 characters. An excerpt keeps 200 characters and gains an ellipsis only when
    // something was cut.
    const std::string e250 = [] {
        std::string s;
        for (int i = 0; i < 250; ++i) s += "\xC3\xA9";
        return s;
    }();
    const std::string e200 = e250.substr(0, 400);
    const PositionCase cases[] = {
        {"x = )", 0, 1, 1, "x = )"},
        {"x = )", 4, 1, 5, "x = )"},
        {"a\nb = ?", 6, 2, 5, "b = ?"},
        {"\xCF\x80 + ?", 5, 1, 5, "\xCF\x80 + ?"},                              // π is one character of two bytes
        {"\xE2\x88\x9A\xE2\x88\x9A ?", 7, 1, 4, "\xE2\x88\x9A\xE2\x88\x9A ?"},  // √√ ?
        {e250, 0, 1, 1, e200 + "\u2026"},
        {e200, 0, 1, 1, e200},
        {"ab\r\nc", 0, 1, 1, "ab"},
        {"a\r\r", 0, 1, 1, "a"},
        {"a\rb", 2, 1, 3, "a\rb"},  // a carriage return alone is no line break
        {"ab\ncd", 100, 2, 3, "cd"},
        {"x\n\xCF\x80", 3, 1, 1, "x"},  // inside a character: the start of the text
        {"", 0, 1, 1, ""},
    };
    for (const auto& c : cases) {
        const auto d =
            make_diagnostic(c.source, c.start, c.start + 1, "token.unexpected",
                            diagnostic_args(std::pair{std::string_view("found"), DiagnosticArg::text("`?`")}));
        EXPECT_EQ(d.line, c.line) << c.source;
        EXPECT_EQ(d.column, c.column) << c.source;
        EXPECT_EQ(d.excerpt, c.excerpt) << c.source;
        // The offsets are stored as passed, even where the line and column were clamped or reset.
        EXPECT_EQ(d.start, c.start);
        EXPECT_EQ(d.end, c.start + 1);
        EXPECT_EQ(d.message, "unexpected `?`");
    }
}

TEST(MakeDiagnostic, KeepsCodeAndArgumentsWhenRenderingFails) {
    const auto d =
        make_diagnostic("a b", 2, 3, "token.expected",
                        diagnostic_args(std::pair{std::string_view("expected"), DiagnosticArg::text("`)`")}));
    // The template also needs `found`, which is not given, so the message is empty while the other
    // fields are still filled in.
    EXPECT_EQ(d.message, "");
    EXPECT_EQ(d.code, "token.expected");
    ASSERT_EQ(d.args.size(), 1u);
    EXPECT_EQ(d.args.at("expected"), DiagnosticArg::text("`)`"));
    EXPECT_EQ(d.column, 3u);
    EXPECT_TRUE(diagnostic_args(std::nullopt).empty());
}

}  // namespace
}  // namespace tessarin::syntax
