// Rendering of texts: arguments, global arguments, selectors, nesting and the
// fallbacks that show in the output instead of failing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "l10n/bundle.hpp"
#include "l10n/render.hpp"

namespace tessarin::l10n {
namespace {

// One row of the table: a text to render and the exact string it must give. The name only labels a
// failure.
struct Case {
    const char* name;
    Text text;
    std::string expected;
};

// These rows go through render(), which is given no bundle, so the expected strings repeat the
// wording of the built-in catalogue entries. Rewording such an entry means changing its row here
// too.
TEST(Render, Cases) {
    // What cannot be resolved shows in the output: an unknown id renders as the id, a missing
    // argument as its placeable, such as {$error}. A count of 0 gives "0 queries" for
    // account-usage-queries but "nothing to forget" for tui-clear-count, which has a variant for
    // exactly zero. The string "1" is no number, so it gives "1 queries".
    const Case cases[] = {
        {"unknown id", Text::message("nowhere-such-id"), "nowhere-such-id"},
        {"plain keeps braces", Text::plain("{ $name } {x}"), "{ $name } {x}"},
        {"arg on plain is dropped", Text::plain("a").arg("x", 1), "a"},
        {"empty lines", Text::lines({}), ""},
        {"two lines", Text::lines({Text::plain("a"), Text::plain("b")}), "a\nb"},
        {"missing argument", Text::message("errors-io-read").arg("path", "/p"), "cannot read /p: {$error}"},
        {"nested text",
         Text::message("errors-warning")
             .arg("warning", Text::message("errors-io-read").arg("path", "/p").arg("error", "denied")),
         "warning: cannot read /p: denied"},
        {"one", Text::message("account-usage-queries").arg("count", 1), "1 query"},
        {"zero is other", Text::message("account-usage-queries").arg("count", 0), "0 queries"},
        {"fraction is other", Text::message("account-usage-queries").arg("count", 2.5), "2.5 queries"},
        {"text never matches one", Text::message("account-usage-queries").arg("count", "1"), "1 queries"},
        {"missing selector takes default", Text::message("account-usage-queries"), "{$count} queries"},
        {"exact zero before one", Text::message("tui-clear-count").arg("count", 0u), "nothing to forget"},
        {"exact one", Text::message("tui-clear-count").arg("count", 1), "1 query"},
        {"other count", Text::message("tui-clear-count").arg("count", std::int64_t{7}), "7 queries"},
        {"own argument beats global", Text::message("account-consent").arg("terms_url", "T"),
         "By signing in you agree to the Tessarin Terms of Service (T) and acknowledge the Privacy Notice "
         "(https://tessarin.example/privacy)."},
        {"later key wins", Text::message("errors-stdout").arg("error", "a").arg("error", "b"),
         "cannot write to stdout: b"},
        {"globals fill help", Text::message("help-arg-usage-limit"),
         "How many days to show (1 to 400; 30 when omitted), or months with --months (1 to 120; 12 when omitted)"},
        {"select inside a line", Text::message("errors-batch-stopped").arg("line", 4).arg("unsent", 1).arg("next", 5),
         "stopped at line 4: rate limited; 1 query was not sent (raise --wait to wait the limit out, or resume "
         "from line 5)"},
        {"text selector", Text::message("output-ask-limited").arg("credits", "30").arg("source", "day"),
         "note: the ask stopped at the limit of 30: that is what today's limit left"},
        {"text selector default", Text::message("output-ask-limited").arg("credits", "30").arg("source", "moon"),
         "note: the ask stopped at the limit of 30: raise the effort for more; every retry is charged"},
        {"owned id", Text::message_owned(std::string("help-") + "usage"), "Usage:"},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every failing row by its
    // name.
    for (const auto& c : cases) EXPECT_EQ(render(c.text), c.expected) << c.name;
}

// A number is written with the fewest digits that still identify the double, and large or tiny
// values are spelled out in full, so 1e-7 becomes 0.0000001.
TEST(Render, NumbersAreShortestDecimalsWithoutExponent) {
    // The last row differs from its literal on purpose: 18446744073709551615 has no exact double,
    // and the nearest one is 2^64, which ends in 616.
    const std::pair<double, std::string_view> cases[] = {
        {3, "3"},
        {1234567, "1234567"},
        {2.5, "2.5"},
        {0.1, "0.1"},
        {-4, "-4"},
        {1e-7, "0.0000001"},
        {1e21, "1000000000000000000000"},
        {18446744073709551615.0, "18446744073709551616"},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(render(Text::message("errors-http").arg("status", value)), fmt::format("HTTP {}", expected));
    }
}

// lookup() takes an id and no arguments, so only the global arguments can fill what it returns.
TEST(Render, LookupGivesGlobalsOnlyOrNothing) {
    EXPECT_EQ(lookup("help-cmd-query"), "Evaluate one query (`-` reads it from stdin)");
    // Only a part of the hint is searched for, so the rest of its wording can change without
    // breaking this test.
    EXPECT_EQ(lookup("errors-crash-hint")->find("support@tessarin.example") != std::string::npos, true);
    // An unknown id gives an empty optional here, whereas render() falls back to the id, so a
    // caller of lookup() can tell that the message is absent.
    EXPECT_EQ(lookup("nowhere-such-id"), std::nullopt);
}

// setenv changes the whole process, so both variables are removed again before the tests that
// follow. The check in between is an EXPECT, which does not return early, so the removal happens
// even when it fails.
TEST(Render, LanguageSettingsNeverChangeTheCatalogue) {
    ::setenv("LANG", "de_DE.UTF-8", 1);
    ::setenv("LC_ALL", "fr_FR.UTF-8", 1);
    EXPECT_EQ(render(Text::message("errors-label-error")), "error:");
    ::unsetenv("LANG");
    ::unsetenv("LC_ALL");
}

TEST(Render, ConcurrentFirstUseSeesOneBundle) {
    std::vector<std::thread> threads;
    // The vector gets its full size before a thread starts. It never reallocates, and each thread
    // writes its own element, so no lock is needed.
    std::vector<std::string> results(8);
    for (std::size_t i = 0; i < results.size(); ++i) {
        // The index is captured by value because the loop changes i while the threads run; a
        // reference would make them read a moving or dead variable.
        threads.emplace_back([&results, i] { results[i] = render(Text::message("tui-clear-count").arg("count", i)); });
    }
    // Joining makes the results visible to this thread before they are read. It is also required
    // because destroying a joinable std::thread terminates the program.
    for (auto& t : threads) t.join();
    EXPECT_EQ(results[0], "nothing to forget");
    EXPECT_EQ(results[1], "1 query");
    EXPECT_EQ(results[7], "7 queries");
}

// Covers two rules of building a bundle: for a repeated id the first definition stays, within one
// resource as well as across resources, and an entry that does not parse is left out without
// harming its neighbours.
TEST(Bundle, FirstDefinitionWinsAndBrokenEntriesAreSkipped) {
    // x-broken never closes its brace, yet x-b on the next line is still read. x-d is left open at
    // the very end of its resource.
    const Resource resources[] = {
        {"one", "## first\nx-a = first a\nx-broken = { $oops\nx-b = b after the broken one\nx-a = second a\n"},
        {"two", "x-a = third a\nx-c = { $n ->\n    [one] one c\n   *[other] { $n } c\n}\nx-d = {\n"},
    };
    const Bundle bundle(resources);
    EXPECT_EQ(render_with(bundle, Text::message("x-a")), "first a");
    EXPECT_EQ(render_with(bundle, Text::message("x-b")), "b after the broken one");
    // A skipped entry behaves like an unknown id and renders as the id.
    EXPECT_EQ(render_with(bundle, Text::message("x-broken")), "x-broken");
    EXPECT_EQ(render_with(bundle, Text::message("x-c").arg("n", 1)), "one c");
    // 3 matches no key, so the starred variant is taken, and its own { $n } is filled with the
    // same argument.
    EXPECT_EQ(render_with(bundle, Text::message("x-c").arg("n", 3)), "3 c");
    EXPECT_EQ(render_with(bundle, Text::message("x-d")), "x-d");
    // The three are x-a, x-b and x-c; repeated definitions and broken entries are not counted.
    EXPECT_EQ(bundle.size(), 3u);
}

TEST(Fluent, PatternLayout) {
    // The smallest indent of the continuation lines is removed from all of them: with a at 4
    // spaces, b at 6 and c at 4, b keeps 2. Spaces and blank lines at the end are dropped, and
    // spaces that must survive are written as a quoted literal. The row with a selector passes no
    // argument and so gets the starred variant.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"k = a\n    b\n", "a\nb"},   {"k =\n    a\n      b\n\n    c\n", "a\n  b\n\nc"},
        {"k = a   \n", "a"},          {"k = { \"{\" }x{ \"}\" }\n", "{x}"},
        {"k = { \"  \" }x\n", "  x"}, {"k = pre { $n ->\n   *[other] many\n    [one] one\n} post\n", "pre many post"},
        {"k = a\n\n\nj = b\n", "a"},  {"k = a\n# comment\n", "a"},
        {"k = x\n.attr = y\n", "x"},
    };
    for (const auto& [source, expected] : cases) {
        const Resource r[] = {{"t", source}};
        EXPECT_EQ(render_with(Bundle(r), Text::message("k")), expected) << source;
    }
    // In order: a stray closing brace, an empty value, a selector without a default, a term
    // reference, a function call and two defaults. Each source holds one entry, so its rejection
    // leaves a size of 0.
    const std::string_view broken[] = {
        "k = a } b\n",     "k =\n",          "k = { $n ->\n    [one] x\n}\n",
        "k = { -term }\n", "k = { fn() }\n", "k = { $n ->\n   *[one] x\n   *[two] y\n}\n",
    };
    for (const auto source : broken) {
        const Resource r[] = {{"t", source}};
        EXPECT_EQ(Bundle(r).size(), 0u) << source;
    }
}

// The diagnostic form shows the structure of a text, while JSON and fmt both give the rendered
// string.
TEST(TextForms, DiagnosticJsonAndDisplay) {
    const auto text = Text::message("errors-io-read")
                          .arg("path", "a\"b")
                          .arg("n", 2)
                          .arg("big", 1e16)
                          .arg("nested", Text::lines({Text::plain("x")}));
    // Numbers are held as doubles, so the integer 2 prints as 2.0. Unlike render(), this form does
    // use exponents.
    EXPECT_EQ(debug_string(text),
              "Message { id: \"errors-io-read\", args: [(\"path\", Str(\"a\\\"b\")), (\"n\", Num(2.0)), (\"big\", "
              "Num(1e16)), (\"nested\", Text(Lines([Plain(\"x\")])))] }");
    EXPECT_EQ(debug_string(Text::plain("p"), true), "Plain(\"p\")");
    // The second argument asks for the layout over several lines, with four spaces for each level
    // and a comma after the last item.
    EXPECT_EQ(debug_string(Text::message("m").arg("k", 0.00001), true),
              "Message {\n    id: \"m\",\n    args: [\n        (\"k\", Num(1e-5)),\n    ],\n}");
    nlohmann::ordered_json json = Text::message("errors-label-hint");
    EXPECT_EQ(json, "hint:");
    EXPECT_EQ(fmt::format("[{}]", Text::message("errors-label-error")), "[error:]");
}

TEST(TextForms, CopiesAreDeep) {
    auto original = Text::message("errors-warning").arg("warning", Text::plain("inner"));
    const Text copy = original;
    // The argument replaces the one of the same name. If the copy shared its arguments with the
    // original, it would now render "changed" as well.
    original = std::move(original).arg("warning", "changed");
    EXPECT_EQ(render(copy), "warning: inner");
    EXPECT_EQ(render(original), "warning: changed");
}

}  // namespace
}  // namespace tessarin::l10n
