/*
 * Checks how entries of the message table become diagnostics and fixes, and how byte spans are
 * narrowed and aligned. An entry supplies the key and the text templates, while the caller
 * supplies arguments, severity and span; the builder fills the placeholders and derives the
 * shorter code from the key. The table itself is checked for unique keys and fixed totals.
 */
#include <gtest/gtest.h>

#include <set>

#include "assist/lint_diagnostic.hpp"

namespace tessarin::assist {
namespace {

TEST(LintDiagnostic, CodeIdMessageAndHint) {
    const struct {
        const LintMessage* entry;
        std::string_view code;
    } cases[] = {
        {&msg::empty_input, "empty_input"},
        {&msg::adjacent_numbers_call, "adjacent_numbers"},
        {&msg::argument_count_exactly_one, "argument_count"},
    };
    for (const auto& c : cases) {
        const Diagnostic d = lint_diagnostic(Severity::warning, *c.entry, {}, 1, 2);
        // The code names the family and the id is the full key, so several variants can share one
        // code.
        EXPECT_EQ(d.code, c.code);
        EXPECT_EQ(d.id, c.entry->key);
        EXPECT_EQ(d.severity, Severity::warning);
        EXPECT_EQ(d.span, (Span{1, 2}));
        EXPECT_TRUE(d.fixes.empty());
    }
    // The one `name` argument fills the message and both places in the hint.
    const Diagnostic d = lint_diagnostic(Severity::error, msg::not_callable_constant, {{"name", "pi"}}, 0, 2);
    EXPECT_EQ(d.message, "`pi` is a constant, not a function");
    EXPECT_EQ(d.hint,
              "Multiply with *, as in `pi*2`. A function of your own named `pi` takes a variable, as in `pi(t)`.");
}

TEST(LintDiagnostic, ArgumentsSortedLaterValueWins) {
    const Diagnostic d =
        lint_diagnostic(Severity::error, msg::unclosed_bracket,
                        {{"name", "n"}, {"detail", "first"}, {"detail", "second"}, {"detail.code", "c"}}, 0, 0);
    // The stored map keeps `second`, although the message is filled from `first`, so a repeated
    // argument name gives two different results.
    const LintArgMap expected{{"detail", "second"}, {"detail.code", "c"}, {"name", "n"}};
    EXPECT_EQ(d.args, expected);
    // Filling uses the first value given, as the template filler does.
    EXPECT_EQ(d.message, "first");
    // A placeholder without an argument stays as written.
    EXPECT_EQ(d.hint, "Close `{{open}}` opened at line {{line}}, column {{column}} with `{{close}}`.");
}

TEST(LintDiagnostic, EntryWithoutHintHasNone) {
    const Diagnostic d = lint_diagnostic(Severity::hint, msg::constant_pi, {}, 0, 0);
    EXPECT_EQ(d.message, "");
    // A missing hint is an absent optional, not an empty string, whereas a missing message does
    // become an empty string.
    EXPECT_FALSE(d.hint.has_value());
}

TEST(MakeFix, TitleCodeAndArgs) {
    // Equal start and end mark a pure insertion: nothing is replaced and the text goes in before
    // byte 6.
    const Fix f = make_fix(msg::fix_insert, {{"text", ")"}}, 6, 6, ")");
    EXPECT_EQ(f.title, "Insert )");
    EXPECT_EQ(f.code, "insert");
    EXPECT_EQ(f.span, (Span{6, 6}));
    EXPECT_EQ(f.replacement, ")");
    EXPECT_EQ(f.args, (LintArgMap{{"text", ")"}}));
    EXPECT_EQ(make_fix(msg::fix_use_power, {}, 0, 2, "^").code, "use_power");
    // A key without the prefix keeps its whole text, and gets no title.
    EXPECT_EQ(make_fix(msg::empty_input, {}, 0, 0, "").code, "empty_input");
    EXPECT_EQ(make_fix(msg::empty_input, {}, 0, 0, "").title, "");
}

TEST(LintMessages, TableIsCompleteAndKeysUnique) {
    std::set<std::string_view> keys;
    std::size_t diagnostics = 0, fixes = 0, docs = 0;
    for (const LintMessage* m : lint_messages()) {
        // The insert reports false for a key already in the set, and the key is printed to show
        // which one repeats.
        EXPECT_TRUE(keys.insert(m->key).second) << m->key;
        if (m->field("message")) ++diagnostics;
        if (m->field("title")) ++fixes;
        if (m->field("docs")) ++docs;
    }
    // These totals are exact, so adding or removing a table entry means changing them too.
    EXPECT_EQ(diagnostics, 51u);
    EXPECT_EQ(fixes, 5u);
    EXPECT_EQ(docs, 11u);
    EXPECT_EQ(msg::constant_pi.field("docs"), "The circle constant \u03c0.");
}

TEST(Spans, SaturateAndStayInsideText) {
    // The end is 4294967301, which exceeds 32 bits. Plain truncation would turn it into 5 and make
    // the span empty, so it is clamped to the maximum instead.
    EXPECT_EQ(saturating_span(5, 0x1'0000'0005ull), (Span{5, 4294967295u}));
    const std::string_view text = "a\xc3\xa9z";  // a, é (2 bytes), z
    // A start inside a character moves back and an end inside one moves forward, so 2..3 becomes
    // 1..3 and the whole `é` is covered. An empty span stays empty, as 2..2 becomes 1..1. Reversed
    // ends collapse onto the start, and offsets past the text are clamped to its length of 4.
    const struct {
        std::uint64_t start, end;
        Span expected;
    } cases[] = {
        {0, 1, {0, 1}}, {2, 2, {1, 1}},  {2, 3, {1, 3}}, {1, 2, {1, 3}},
        {2, 4, {1, 4}}, {9, 12, {4, 4}}, {3, 1, {3, 3}}, {0, 99, {0, 4}},
    };
    for (const auto& c : cases) EXPECT_EQ(span_within(text, c.start, c.end), c.expected) << c.start << ".." << c.end;
}

TEST(SeverityNames, WireNames) {
    using E = protocol::Enum<Severity>;
    EXPECT_EQ(E::name(Severity::warning), "warning");
    // An unrecognized severity name decodes to `unknown` instead of failing.
    EXPECT_EQ(protocol::codec::read_from_value<Severity>(protocol::JsonValue("fatal")), Severity::unknown);
    EXPECT_EQ(protocol::codec::read_from_value<Severity>(protocol::JsonValue("hint")), Severity::hint);
}

}  // namespace
}  // namespace tessarin::assist
