/*
 * Checks the terminal texts for query findings and for step checks. A finding is rendered as a
 * header, an excerpt with carets under the marked span, a hint and its fixes; the summary puts a
 * count line before these reports. Spans are byte offsets into the original query, while carets
 * are placed by display column in the cleaned text, and many cases test that conversion. The step
 * check tests cover the sentence for each verdict and the lines that follow it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "assist/render/check_report.hpp"

namespace tessarin::assist {
namespace {

using protocol::Evidence;
using protocol::StepCheckDepth;
using protocol::StepCheckResponse;
using protocol::StepVerdict;

// The default message and code give the short header "m [c]" that the expected texts below rely
// on. The id, the hint and the fixes stay unset, so a test adds just the parts it wants to see.
Diagnostic finding(Severity severity, std::uint32_t start, std::uint32_t end, std::string message = "m",
                   std::string code = "c") {
    Diagnostic d;
    d.severity = severity;
    d.code = std::move(code);
    d.message = std::move(message);
    d.span = Span{start, end};
    return d;
}

// Takes the findings by value so that a case can pass them as a braced list.
std::string report(std::string_view query, std::vector<Diagnostic> ds, bool skip = false) {
    return render_check_report(query, ds, skip);
}

// The excerpt of one error: the report less its header line.
std::string excerpt(std::string_view query, std::uint32_t start, std::uint32_t end) {
    // The header ends at the first line feed. If the report had none, find would return npos, the
    // addition would wrap to 0, and the whole report would come back and fail the comparison.
    const std::string text = report(query, {finding(Severity::error, start, end)});
    return text.substr(text.find('\n') + 1);
}

std::string repeat(std::string_view piece, std::size_t n) {
    // Counts pieces, not bytes, so a character of several bytes can be repeated whole.
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
}

TEST(CheckReport, ExcerptMarksTheSpanInColumns) {
    struct Case {
        const char* name;
        std::string query;
        // Byte offsets into the query, with an exclusive end. The expected text starts each line
        // with an indent of two spaces, which is added to the caret's column.
        std::uint32_t start, end;
        std::string expected;
    };
    // In "wide before" the first character has three bytes but fills two columns, so the x at byte
    // 6 is in column 5 and gets seven spaces with the indent. A combining mark adds bytes but no
    // column. Lines over 200 characters start 60 characters before the span, after an ellipsis one
    // column wide. In the last row byte 450 is character 150; the window shows characters 90 to
    // 210, and the caret stands at 1 + 60 * 2 = 121 columns.
    const std::vector<Case> cases = {
        {"empty span", "integrate(x, x)", 4, 4, "  integrate(x, x)\n      ^"},
        {"span", "integrate(x, x)", 10, 14, "  integrate(x, x)\n            ^^^^"},
        {"at the end", "sin(x", 5, 5, "  sin(x\n       ^"},
        {"past the end", "sin(x", 100, 4294967295u, "  sin(x\n       ^"},
        {"end before start", "abcdef", 3, 1, "  abcdef\n     ^"},
        {"second line", "a+1\nfoo(b", 7, 8, "  foo(b\n     ^"},
        {"span over the line feed", "ab\ncd", 1, 5, "  ab\n   ^"},
        {"on the line feed", "ab\ncd", 2, 2, "  ab\n    ^"},
        {"carriage return goes", "ab\r\ncd", 0, 1, "  ab\n  ^"},
        {"wide before", "\xe6\x95\xb0 + x", 6, 7, "  \xe6\x95\xb0 + x\n       ^"},
        {"wide marked", "\xe6\x95\xb0 + x", 0, 3, "  \xe6\x95\xb0 + x\n  ^^"},
        {"combining before", "e\xcc\x81 + y", 6, 7, "  e\xcc\x81 + y\n      ^"},
        {"combining marked", "e\xcc\x81 + y", 0, 3, "  e\xcc\x81 + y\n  ^"},
        {"200 characters whole", repeat("a", 199) + "b", 199, 200,
         "  " + repeat("a", 199) + "b\n  " + std::string(199, ' ') + "^"},
        {"201 characters cut", repeat("a", 150) + "b" + repeat("c", 50), 150, 151,
         "  \xe2\x80\xa6" + repeat("a", 60) + "b" + repeat("c", 50) + "\n  " + std::string(61, ' ') + "^"},
        {"cut wide line", repeat("\xe6\x95\xb0", 250), 450, 453,
         "  \xe2\x80\xa6" + repeat("\xe6\x95\xb0", 121) + "\n  " + std::string(121, ' ') + "^^"},
    };
    for (const auto& c : cases) {
        // The rows differ mostly in spaces, so a failure is reported with the name of its row.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(excerpt(c.query, c.start, c.end), c.expected);
    }
}

TEST(CheckReport, SpanThatCutsACharacterKeepsEverythingButTheExcerpt) {
    const std::string query = "\xe6\x95\xb0x";
    // Each of these spans has an edge inside the character that fills bytes 0 to 2, so there is no
    // whole character to put a caret under. The excerpt is dropped, but the header, the hint and
    // the fixes must remain.
    for (Span span : {Span{1, 4}, Span{0, 2}, Span{2, 2}}) {
        Diagnostic d = finding(Severity::warning, span.start, span.end);
        d.hint = "h";
        d.fixes.push_back(Fix{"t", Span{1, 3}, "r"});
        d.fixes.push_back(Fix{"u", Span{3, 3}, "y"});
        // The first fix starts inside the character, so it can't be applied to the query and only
        // its replacement "r" is shown. The second inserts at byte 3, a character boundary, and
        // shows the whole fixed query.
        EXPECT_EQ(report(query, {d}), "warning: m [c]\nhint: h\nfix: t: r\nfix: u: \xe6\x95\xb0yx");
    }
}

TEST(CheckReport, HeaderHintAndFixesWithTheWholeFixedQuery) {
    Diagnostic d = finding(Severity::hint, 0, 3, "Sin is not a function", "capitalized_function");
    d.hint = "Function names are lowercase.";
    d.fixes.push_back(Fix{"Use sin", Span{0, 3}, "sin"});
    // A span that starts past the end and also ends before it starts is treated as an insertion at
    // the end, so the bracket lands after "+1".
    d.fixes.push_back(Fix{"Append", Span{50, 10}, ")"});
    // The excerpt shows only the line with the span, while a fix shows the whole query with its
    // line feed.
    EXPECT_EQ(report("Sin(x\n+1", {d}),
              "hint: Sin is not a function [capitalized_function]\n  Sin(x\n  ^^^\nhint: Function names are "
              "lowercase.\nfix: Use sin: sin(x\n+1\nfix: Append: Sin(x\n+1)");
    // An unknown severity is headed "note". The empty span at 0 still gets one caret.
    Diagnostic note = finding(Severity::unknown, 0, 0);
    EXPECT_EQ(report("x", {note}), "note: m [c]\n  x\n  ^");
    EXPECT_EQ(report("x", {}), "");
}

TEST(CheckReport, OnlyTheFirstErrorHeaderIsLeftOut) {
    const std::vector<Diagnostic> ds = {finding(Severity::warning, 0, 1, "w"), finding(Severity::error, 0, 1, "e1"),
                                        finding(Severity::error, 0, 1, "e2")};
    // The flag removes just the header of the first error, and its excerpt stays. The warning
    // before it and the second error keep theirs, so the position in the list doesn't matter, only
    // which error comes first.
    EXPECT_EQ(report("x", ds, true), "warning: w [c]\n  x\n  ^\n  x\n  ^\nerror: e2 [c]\n  x\n  ^");
    // Without the flag the first error's header begins exactly where the warning's block ends.
    EXPECT_EQ(report("x", ds, false).find("error: e1 [c]"), std::string("warning: w [c]\n  x\n  ^\n").size());
}

TEST(CheckReport, ServiceTextsAreMadeTerminalSafe) {
    // The second text ends in the two-byte UTF-8 form of a C1 control character, which some
    // terminals obey like an escape sequence.
    Diagnostic d = finding(Severity::error, 0, 1, "bad\x1b[2J", "c\xc2\x9b");
    d.hint = "\xe2\x80\xaeh\r";
    d.fixes.push_back(Fix{"t\x07", Span{0, 1}, "y\x1b]0;t\x07"});
    // Only the control and direction characters are taken out. What followed them, such as "[2J"
    // or "]0;t", stays as harmless-looking plain text, and the same rule applies to the message,
    // code, hint, fix title and replacement.
    EXPECT_EQ(report("x", {d}), "error: bad[2J [c]\n  x\n  ^\nhint: h\nfix: t: y]0;t");
}

TEST(CheckReport, TheQueryIsShownTerminalSafeWithCaretsUnderWhatIsShown) {
    // An agent's or a pasted query: a clipboard write (OSC 52), a screen clear
    // as one C1 character (CSI), a right-to-left override, a bell.
    const std::string query =
        "\x1b]52;c;ZXZpbA==\x07sin(\xc2\x9b"
        "2J\xe2\x80\xae"
        "x";
    // The span counts the query as it is: "x" is at byte 27, "sin(" at 16.
    ASSERT_EQ(query.substr(27), "x");
    const std::string shown = "  ]52;c;ZXZpbA==sin(2Jx\n  ";
    // Of the 27 bytes before x, seven are not shown: one for the escape, one for the bell, two for
    // the C1 character and three for the override. The caret therefore stands 20 columns in.
    EXPECT_EQ(excerpt(query, 27, 28), shown + std::string(20, ' ') + "^");
    EXPECT_EQ(excerpt(query, 16, 20), shown + std::string(14, ' ') + "^^^^");
    // A span of nothing but what is removed still gets its caret.
    EXPECT_EQ(excerpt(query, 0, 1), shown + "^");
    // The fixed query that a fix line shows.
    Diagnostic d = finding(Severity::error, 27, 28);
    // The insertion point counts the original bytes, so the fix is applied to the query as it is
    // and the result is cleaned afterwards. Doing it the other way round would put the bracket in
    // the wrong place.
    d.fixes.push_back(Fix{"Close it", Span{28, 28}, ")"});
    EXPECT_EQ(report(query, {d}),
              "error: m [c]\n" + shown + std::string(20, ' ') + "^\nfix: Close it: ]52;c;ZXZpbA==sin(2Jx)");
    // A line cut to a window around the span: 60 characters of the query
    // before it, as it is; then shown without the escapes.
    const std::string long_query = repeat("\x1b[2J", 100) + "y";
    // The window of 60 characters holds 15 sequences of four characters each. Each shows three
    // once its escape is gone, so 45 columns plus the ellipsis put the caret at 46.
    EXPECT_EQ(excerpt(long_query, 400, 401),
              "  \xe2\x80\xa6" + repeat("[2J", 15) + "y\n  " + std::string(46, ' ') + "^");
}

TEST(CheckSummary, CountsAndReport) {
    struct Case {
        const char* name;
        std::vector<Diagnostic> diagnostics;
        std::string first_line;
    };
    // Errors decide the first line: once there is one, warnings are no longer counted there, as in
    // the "one error" row. Hints and notes never change it from "ok".
    const std::vector<Case> cases = {
        {"none", {}, "ok"},
        {"one warning", {finding(Severity::warning, 0, 0)}, "ok (1 warning)"},
        {"two warnings", {finding(Severity::warning, 0, 0), finding(Severity::warning, 0, 0)}, "ok (2 warnings)"},
        {"hints and notes", {finding(Severity::hint, 0, 0), finding(Severity::unknown, 0, 0)}, "ok"},
        {"one error", {finding(Severity::error, 0, 0), finding(Severity::warning, 0, 0)}, "invalid (1 error)"},
        {"two errors", {finding(Severity::error, 0, 0), finding(Severity::error, 0, 0)}, "invalid (2 errors)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CheckReport r{c.diagnostics};
        const std::string text = render_check_summary("x", r);
        // Without findings there must be no line feed after "ok", so this case can't share the
        // comparison below.
        if (c.diagnostics.empty()) {
            EXPECT_EQ(text, c.first_line);
        } else {
            // Every finding is listed with its header, errors included.
            EXPECT_EQ(text, c.first_line + "\n" + render_check_report("x", c.diagnostics, false));
        }
    }
}

TEST(UnknownFunctionHint, MistypedNamesWithASuggestionBecomeErrors) {
    // Builds a finding that carries a suggested replacement, the condition for the change tested
    // here. Its span covers bytes 0 to 3.
    auto with_fix = [](std::string code) {
        Diagnostic d = finding(Severity::warning, 0, 3, "m", std::move(code));
        d.fixes.push_back(Fix{"Use sin", Span{0, 3}, "sin"});
        return d;
    };
    Diagnostic suggest = with_fix("unknown_function");
    // The id refines the code: both "unknown_function" variants share a code, but only the one
    // with this id and a "names" argument gets a rebuilt hint.
    suggest.id = "unknown_function.suggest";
    suggest.args["names"] = "`sin` or `sinh`";
    suggest.hint = "replaced";
    Diagnostic capital = with_fix("capitalized_function");
    capital.hint = "Function names are lowercase.";
    Diagnostic bare = with_fix("unknown_function");
    Diagnostic no_names = with_fix("unknown_function");
    // Has the id but no "names", so there is nothing to build a question from and the existing
    // hint must be kept.
    no_names.id = "unknown_function.suggest";
    no_names.hint = "kept";
    Diagnostic no_fix = finding(Severity::warning, 0, 3, "m", "unknown_function");
    no_fix.hint = "h";
    Diagnostic other = with_fix("unknown_keyword");

    std::vector<Diagnostic> ds = {suggest, capital, bare, no_names, no_fix, other};
    // Changes the findings in place, so the checks below read the same vector and rely on its
    // order.
    render_unknown_function_hint(ds);
    const std::string advice = " If it is your own function, send it anyway with --allow-unknown.";
    // The old hint "replaced" is gone: the question is written from the names, and the advice is
    // then appended to it as to the other three.
    EXPECT_EQ(ds[0].hint, "Did you mean `sin` or `sinh`?" + advice);
    EXPECT_EQ(ds[1].hint, "Function names are lowercase." + advice);
    EXPECT_EQ(ds[2].hint, advice);
    EXPECT_EQ(ds[3].hint, "kept" + advice);
    // A name that probably is a typing mistake is raised from warning to error, whichever way its
    // hint was made.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ds[i].severity, Severity::error) << i;
    // Without a fix there is no suggestion to back up an error, so the finding must come through
    // unchanged. The next one has a fix but another code, and is left alone too.
    EXPECT_EQ(ds[4], no_fix);
    EXPECT_EQ(ds[5], other);
}

// A response with only the fields that the tests share. The method, the matched line and the
// balance are not set, so their parts of the text appear only where a test fills them in; the 3
// credits show up in the cost line.
StepCheckResponse answer(StepVerdict verdict) {
    StepCheckResponse r;
    r.id = "s";
    r.result = verdict;
    r.usage.credits = 3;
    return r;
}

TEST(StepCheckVerdict, SentencePerVerdict) {
    // One sentence for a cut derivation and one for a truncated comparison. The loop below sets
    // both flags on each row, so a row without these notes shows that its verdict leaves them out.
    const std::string notes =
        " The derivation is cut, so few lines could be compared. Only the first steps of the derivation were compared.";
    const std::string unmatched =
        "That is not one of the lines of this derivation. It may still be right: a derivation is one route among "
        "others.";
    struct Case {
        StepVerdict verdict;
        std::optional<std::uint32_t> step;
        std::uint32_t skipped;
        bool capped;
        std::string expected;
    };
    // Step 0 and no step are different for an equivalent line: the first reads "the line after
    // step 0", the second "the problem". A "current" verdict ignores step, skipped and capped. For
    // "undecided", running out of credits comes before the sample points, although the loop
    // supplies both. An unknown verdict reads like "unmatched".
    const std::vector<Case> cases = {
        {StepVerdict::current, 2, 1, true, "That is the line you are on. Write the step after it."},
        {StepVerdict::later, 3, 1, false, "Yes, that is a line of the derivation: step 3. It skips 1 line."},
        {StepVerdict::later, 3, 2, false, "Yes, that is a line of the derivation: step 3. It skips 2 lines."},
        {StepVerdict::later, 3, 0, false, "Yes, that is a line of the derivation: step 3."},
        {StepVerdict::later, std::nullopt, 4, false, "Yes, that is a line of the derivation. It skips 4 lines."},
        {StepVerdict::later, std::nullopt, 0, false, "Yes, that is a line of the derivation."},
        {StepVerdict::equivalent, 0, 0, false,
         "Correct, though the derivation does not write it that way. It equals the line after step 0."},
        {StepVerdict::equivalent, std::nullopt, 0, false,
         "Correct, though the derivation does not write it that way. It equals the problem."},
        {StepVerdict::different, std::nullopt, 0, false,
         "That is not equal to the line you are on, so it is not a step of this derivation." + notes},
        {StepVerdict::undecided, std::nullopt, 0, true,
         "The check ran out of credits before it could tell whether that equals a line of the derivation." + notes},
        {StepVerdict::undecided, std::nullopt, 0, false,
         "The engine could not tell whether that equals a line of the derivation. It agrees with a line at 12 sample "
         "points, which does not prove it." +
             notes},
        {StepVerdict::unmatched, 1, 1, false, unmatched + notes},
        {StepVerdict::unknown, 1, 1, false, unmatched + notes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        StepCheckResponse r = answer(c.verdict);
        r.step = c.step;
        r.skipped = c.skipped;
        r.capped = c.capped;
        // These values are the same for each row, so the rows also show which verdicts mention the
        // cut or the 12 sample points and which ignore them.
        r.cut = r.truncated = true;
        r.evidence = Evidence::sampled;
        r.points = 12;
        EXPECT_EQ(step_check_verdict(r), c.expected);
    }
    StepCheckResponse one_point = answer(StepVerdict::undecided);
    one_point.evidence = Evidence::sampled;
    one_point.points = 1;
    EXPECT_EQ(step_check_verdict(one_point),
              "The engine could not tell whether that equals a line of the derivation. It agrees with a line at 1 "
              "sample points, which does not prove it.");
    // The point count is still 1, but the sentence about samples depends on the kind of evidence,
    // so it disappears.
    one_point.evidence = Evidence::value;
    EXPECT_EQ(step_check_verdict(one_point), "The engine could not tell whether that equals a line of the derivation.");
}

TEST(StepCheckText, LinesInOrder) {
    StepCheckResponse r = answer(StepVerdict::later);
    r.step = 2;
    r.method = "integrate.parts";
    // The two forms of the matched line are printed separately, the first after "line:" and the
    // second after "tex: line:".
    r.matched = protocol::Rendered{"x*exp(x) - exp(x)", "x e^x - e^x"};
    r.evidence = Evidence::canonical;
    r.points = 1;
    r.usage.balance = 120;
    r.capped = true;
    const std::string head =
        "Yes, that is a line of the derivation: step 2.\nmethod: Integration by parts (integrate.parts)\n"
        "line: x*exp(x) - exp(x)\ntex: line: x e^x - e^x";
    // With the last argument true the text stops after the matched line. The evidence, the cost
    // and the note about credits are all set here and must not appear.
    EXPECT_EQ(render_step_check(r, std::nullopt, true), head);
    // The long form starts with the same lines and only adds to them. The note at its end comes
    // from the capped flag, not from the verdict.
    EXPECT_EQ(render_step_check(r, StepCheckDepth::form, false),
              head +
                  "\nresult: later\nevidence: canonical (1 point)\ncost: 3 credits (balance 120)\nnote: try again with "
                  "a higher --effort; the derivation is kept, so a retry pays for the comparison only");
}

TEST(StepCheckText, DepthNoteOnlyForUnmatchedBelowValueDepth) {
    const std::string note =
        "\nnote: --depth value asks whether it equals a line; it proves or refutes, and can cost several times as much";
    // Leaving the depth out must give the same advice as asking for "form".
    for (auto depth : {std::optional<StepCheckDepth>{}, std::optional{StepCheckDepth::form}}) {
        const std::string text = render_step_check(answer(StepVerdict::unmatched), depth, false);
        // Matching the tail also shows that no evidence line stands between the result and the
        // cost when the response has no evidence.
        EXPECT_TRUE(text.ends_with("result: unmatched\ncost: 3 credits" + note)) << text;
    }
    // The comparison by value has already been made at this depth, so suggesting it again would be
    // pointless.
    EXPECT_FALSE(render_step_check(answer(StepVerdict::unmatched), StepCheckDepth::value, false).ends_with(note));
    // An unknown verdict shares the sentence of "unmatched" but not its advice.
    EXPECT_FALSE(render_step_check(answer(StepVerdict::unknown), std::nullopt, false).ends_with(note));
    StepCheckResponse pts = answer(StepVerdict::unknown);
    pts.evidence = Evidence::unknown;
    pts.points = 7;
    // Cuts off as many characters as the short form has, leaving just the added lines. This works
    // because the short form is a prefix of the long one.
    EXPECT_EQ(render_step_check(pts, StepCheckDepth::value, false)
                  .substr(render_step_check(pts, StepCheckDepth::value, true).size()),
              "\nresult: unknown\nevidence: unknown (7 points)\ncost: 3 credits");
}

TEST(StepCheckText, ServiceTextsAreMadeTerminalSafe) {
    // This method has no title to show, so the cleaned text stands alone, without the parentheses
    // seen for "integrate.parts".
    StepCheckResponse r = answer(StepVerdict::current);
    r.method = "m\x1b[31m";
    // The first text ends in a C1 control character and the second begins with an invisible
    // direction mark. Both are valid UTF-8, so checking the encoding alone would let them through.
    r.matched = protocol::Rendered{"a\xc2\x85", "\xe2\x81\xa6t"};
    EXPECT_EQ(render_step_check(r, std::nullopt, true),
              "That is the line you are on. Write the step after it.\nmethod: m[31m\nline: a\ntex: line: t");
}

}  // namespace
}  // namespace tessarin::assist
