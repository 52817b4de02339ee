// The checker bridge: findings written as the service writes them, and the
// report that a service syntax error gains (or not).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assist/render/check_report.hpp"
#include "protocol/error.hpp"
#include "src/checker/check_bridge.hpp"
#include "syntax/big_stack.hpp"

namespace tessarin::checker {
namespace {

using assist::check_query;
using assist::CheckReport;
using assist::render_check_report;
using protocol::AnyValue;
using protocol::Diagnostic;
using protocol::Fix;
using protocol::Severity;

// Goes through `from_api`, so the tests start from an error of the same form as one the service
// sent. Passing `nullopt` gives an error without details.
CliError service_error(protocol::ErrorCode code, std::optional<AnyValue> details) {
    protocol::ApiError body;
    body.code = code;
    body.message = "unexpected end of input";
    body.hint = "close the bracket";
    body.details = std::move(details);
    return CliError::from_api(std::move(body));
}

// The member `extra` is not part of a finding. It must be passed over without making the list
// unreadable.
const char* kReadable = R"js({"diagnostics":[{"severity":"error","code":"unclosed_bracket",
    "message":"unclosed `(`","span":{"start":3,"end":4},"extra":1,
    "fixes":[{"title":"insert `)`","span":{"start":8,"end":8},"replacement":")"}]}]})js";

TEST(AttachCheckReport, AReadableListOfASyntaxErrorGivesTheReport) {
    const Diagnostic bracket{.code = "unclosed_bracket",
                             .message = "unclosed `(`",
                             .span = {3, 4},
                             .fixes = {Fix{"insert `)`", {8, 8}, ")", std::nullopt, {}}}};
    // The severity `fatal` in the text below is read as `unknown`, and the finding is kept rather
    // than dropped.
    const Diagnostic odd{.severity = Severity::unknown, .code = "odd", .message = "something odd", .span = {0, 3}};
    const Diagnostic spaced{.severity = Severity::warning,
                            .code = "odd",
                            .message = "something odd",
                            .span = {0, 3},
                            .hint = "drop it",
                            .id = "lint.odd",
                            .args = {{"n", "1"}}};

    struct Case {
        const char* details;
        std::vector<Diagnostic> read;
    };
    for (const Case& c : std::vector<Case>{
             {kReadable, {bracket}},
             // A severity this client does not know, the optional members absent or present.
             {R"js({"diagnostics":[{"severity":"fatal","code":"odd","message":"something odd",
                   "span":{"start":0,"end":3}},
                  {"severity":"warning","code":"odd","message":"something odd","span":{"start":0,"end":3},
                   "hint":"drop it","fixes":[],"id":"lint.odd","args":{"n":"1"}}],"more":true})js",
              {odd, spaced}},
         }) {
        // A report already present is replaced once the details can be read, so this text must be
        // gone afterwards.
        auto before = service_error(protocol::ErrorCode::syntax_error, AnyValue::parse(c.details));
        before.report = "an earlier report";
        auto error = attach_check_report("sin(x+1", std::move(before));
        // The error line above it says the first error, so its heading is left out.
        EXPECT_EQ(error.report, render_check_report("sin(x+1", c.read, true)) << c.details;
        EXPECT_EQ(error.message(), "unexpected end of input");
        EXPECT_EQ(error.hint(), "close the bracket");
        EXPECT_EQ(error.exit_code, 2);
        EXPECT_EQ(error.code(), protocol::ErrorCode::syntax_error);
        // The details stay as they were received, unknown members included. The report is built
        // from them and does not take their place.
        EXPECT_EQ(error.api().details, AnyValue::parse(c.details));
    }
}

TEST(AttachCheckReport, EveryOtherErrorComesBackUnchanged) {
    struct Case {
        protocol::ErrorCode code;
        std::optional<AnyValue> details;
        std::string_view why;
    };
    // The first row has a readable list, so the error code alone holds the report back. The others
    // have the right code, but details that are absent, have no usable list, or hold a finding
    // with a member missing or of the wrong type.
    for (const Case& c : std::vector<Case>{
             {protocol::ErrorCode::rate_limited, AnyValue::parse(kReadable), "another code"},
             {protocol::ErrorCode::syntax_error, std::nullopt, "no details"},
             {protocol::ErrorCode::syntax_error, AnyValue::parse(R"({"other":[]})"), "no list"},
             {protocol::ErrorCode::syntax_error, AnyValue::parse(R"({"diagnostics":[]})"), "an empty list"},
             {protocol::ErrorCode::syntax_error, AnyValue::parse(R"({"diagnostics":{}})"), "not a list"},
             {protocol::ErrorCode::syntax_error, AnyValue::parse(R"([1, 2])"), "details not an object"},
             {protocol::ErrorCode::syntax_error,
              AnyValue::parse(R"({"diagnostics":[{"severity":"error","code":"x","message":"m"}]})"), "no span"},
             {protocol::ErrorCode::syntax_error,
              AnyValue::parse(R"({"diagnostics":[{"severity":"error","code":7,"message":"m",
                                  "span":{"start":0,"end":1}}]})"),
              "a member of the wrong type"},
         }) {
        auto before = service_error(c.code, c.details);
        // An earlier report shows the difference between leaving the error alone and clearing its
        // report.
        before.report = "kept";
        auto after = attach_check_report("sin(x+1", std::move(before));
        EXPECT_EQ(after.report, "kept") << c.why;
        EXPECT_EQ(after.code(), c.code) << c.why;
        EXPECT_EQ(after.api().details, c.details) << c.why;
    }
}

TEST(Diagnostics, ALocalSyntaxErrorIsTheServicesErrorWithEveryFindingAndTheReport) {
    const std::string text = "sin(x";
    auto checked = diagnostics(text, false);
    ASSERT_FALSE(checked);
    const CliError& error = checked.error();
    EXPECT_EQ(error.code(), protocol::ErrorCode::syntax_error);
    EXPECT_EQ(error.exit_code, 2);

    // The checker is run again on the same text, to get the findings that the error should have
    // been made from.
    auto report = run_checker(text);
    ASSERT_TRUE(report);
    const auto& findings = report->diagnostics;
    // The error line takes the first finding of severity error, which need not be the first in the
    // list, as warnings are listed too.
    const auto first = std::find_if(findings.begin(), findings.end(),
                                    [](const Diagnostic& d) { return d.severity == Severity::error; });
    ASSERT_NE(first, findings.end());
    EXPECT_EQ(error.message(), first->message);
    EXPECT_EQ(error.hint(), first->hint);
    EXPECT_EQ(error.api().details, diagnostics_details(findings));
    const auto written = error.api().details->value()["diagnostics"][0];
    // Stops the test before the next line reaches into a list of fixes that is not there.
    ASSERT_TRUE(written.contains("fixes"));
    EXPECT_EQ(written["fixes"][0]["replacement"], ")");
    // The error line above the report already says the first error.
    EXPECT_EQ(error.report, render_check_report(text, findings, true));
    // The two forms must differ for this text, otherwise the comparison above would hold whatever
    // the flag was.
    EXPECT_NE(error.report, render_check_report(text, findings, false));
}

// The flag changes the severity and not whether the name is noticed: with it the call succeeds and
// still returns the finding. The hint of the blocked form has to name the option that lets the
// query through.
TEST(Diagnostics, AMisspeltBuiltInIsAnErrorUnlessUnknownNamesAreAllowed) {
    auto blocked = diagnostics("Integral(x, x)", false);
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().code(), protocol::ErrorCode::syntax_error);
    ASSERT_TRUE(blocked.error().hint());
    EXPECT_NE(blocked.error().hint()->find("--allow-unknown"), std::string::npos);

    auto allowed = diagnostics("Integral(x, x)", true);
    ASSERT_TRUE(allowed);
    ASSERT_FALSE(allowed->empty());
    EXPECT_NE(allowed->front().severity, Severity::error);
    // Either code will do. What counts is that the name is still reported.
    EXPECT_THAT(allowed->front().code, testing::AnyOf("unknown_function", "capitalized_function"));
}

TEST(Diagnostics, ACleanQueryHasNoFindingsAndDeepNestingFitsTheStack) {
    EXPECT_EQ(diagnostics("integrate(x, x)", false).value(), std::vector<Diagnostic>{});
    // 900 calls make 900 opening brackets and 3600 + 1 + 900 = 4501 bytes, far above both limits
    // of `may_nest_deep`. The check is that a report comes back at all, and says nothing about its
    // findings.
    std::string deep;
    for (int i = 0; i < 900; ++i) deep += "sin(";
    deep += "x";
    deep.append(900, ')');
    EXPECT_TRUE(run_checker(deep));
}

std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

TEST(RunChecker, OnlyLongOrBracketHeavyTextsMayNestDeep) {
    struct Case {
        std::string text;
        bool deep;
    };
    // A text may nest deep once it has more than 256 bytes or more than 16 opening brackets of any
    // of the three kinds. Sixteen `sin(` with their closing brackets are 81 bytes and stay below
    // both, and a seventeenth bracket or a 257th byte tips the answer. The count needs no parsing,
    // so it can call a flat text deep, as the last rows show.
    const Case cases[] = {
        {"integrate(x*exp(x), x)", false},
        {repeat("sin(", 16) + "x" + repeat(")", 16), false},
        {std::string(256, 'x'), false},
        {std::string(257, 'x'), true},
        {repeat("(", 17), true},
        {repeat("[", 17), true},
        {repeat("{", 17), true},
        // Side by side rather than nested, or quoted: every opening bracket counts.
        {repeat("f(x)", 17), true},
        {"\"" + repeat("[", 17) + "\"", true},
    };
    for (const Case& c : cases) EXPECT_EQ(may_nest_deep(c.text), c.deep) << c.text;
}

// The worst nesting a text may have and still be checked on the caller's
// stack fits in the least stack that glibc gives a thread by default.
TEST(RunChecker, ATextThatCannotNestDeepFitsTheLeastDefaultStack) {
    // 6 + 5 + 5 opening brackets make exactly the 16 that are still allowed. They take 49 bytes
    // and the closing ones 16, in reverse order so that the nesting matches.
    const std::string open = repeat("sin(", 6) + repeat("[", 5) + repeat("{a: ", 5);
    const std::string close = repeat("}", 5) + repeat("]", 5) + repeat(")", 6);
    // Each filler still needs an operand after it, so repeating it can add nesting without adding
    // a bracket. With the brackets and the final `x` counted, 190 bytes are left: 95 times `x^`,
    // or 190 times `-`.
    for (std::string_view filler : {"x^", "\u221A", "not ", "-", "x -> ", "x := "}) {
        std::string text = open;
        while (text.size() + filler.size() + 1 + close.size() <= 256) text += filler;
        text += "x" + close;
        // Guards the test itself: a text over the limits would not be one that is checked on the
        // caller's stack.
        ASSERT_FALSE(may_nest_deep(text)) << text;
        std::optional<CheckReport> report;
        // The stack is 2 MiB, from `2 << 20`. Too deep a recursion would bring down the process
        // rather than fail an expectation, so reaching the next lines is the real result.
        auto ran = syntax::run_with_stack(std::size_t{2} << 20, [&] { report = check_query(text); });
        ASSERT_TRUE(ran);
        EXPECT_TRUE(report) << text;
    }
}

TEST(DiagnosticsDetails, MembersAtTheirDefaultsAreLeftOutAndTheRestKeepTheirOrder) {
    // Has no hint, fixes, id or args, so just the four members set here may be written.
    Diagnostic bare;
    bare.severity = Severity::warning;
    bare.code = "space_before_call";
    bare.message = "space before `(`";
    bare.span = {3, 4};

    Diagnostic full = bare;
    full.severity = Severity::error;
    full.hint = "did you mean integrate?";
    // One fix with a code and arguments and one without show that defaults are left out inside a
    // fix as well. The empty replacement of the second is still written, since it means that the
    // span is removed.
    full.fixes.push_back(Fix{"use `integrate`", {0, 8}, "integrate", "fix_use", {{"name", "integrate"}}});
    full.fixes.push_back(Fix{"remove the space", {3, 4}, "", std::nullopt, {}});
    full.id = "lint.space_before_call";
    // Given as `b` then `a` but written in key order, whereas the findings and fixes keep the
    // order they were added in.
    full.args = {{"b", "2"}, {"a", "1"}};

    // Comparing the dumped text, not the parsed value, pins the order of the members too.
    EXPECT_EQ(diagnostics_details({bare, full}).dump(),
              R"({"diagnostics":[)"
              R"({"severity":"warning","code":"space_before_call","message":"space before `(`",)"
              R"("span":{"start":3,"end":4}},)"
              R"({"severity":"error","code":"space_before_call","message":"space before `(`",)"
              R"("span":{"start":3,"end":4},"hint":"did you mean integrate?",)"
              R"("fixes":[{"title":"use `integrate`","span":{"start":0,"end":8},"replacement":"integrate",)"
              R"("code":"fix_use","args":{"name":"integrate"}},)"
              R"({"title":"remove the space","span":{"start":3,"end":4},"replacement":""}],)"
              R"("id":"lint.space_before_call","args":{"a":"1","b":"2"}}]})");
}

}  // namespace
}  // namespace tessarin::checker
