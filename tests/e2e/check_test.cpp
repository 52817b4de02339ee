// The check command end to end: offline, as text or JSON, exit 0 or 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/e2e_util.hpp"
#include "tests/e2e/service_run.hpp"

namespace {

using tessarin_e2e::Result;
using tessarin_e2e::Sandbox;

// Nothing listens there: a check that tried to reach the service would fail.
const std::string kNoService = "http://127.0.0.1:9";

TEST(CheckCommand, PrintsTheVerdictAndTheReportAndExitsByErrors) {
    Sandbox box;
    struct Case {
        std::string query;
        std::string out;
        int code;
    };
    // Warnings leave the exit code at 0, errors make it 2. The carets follow the span: `Sin[x] + `
    // is 9 characters, so with the indent of 2 the second caret line starts after 11 spaces. Each
    // fix mends its own error only, which is why the first one still shows `Cos[x]`.
    const std::vector<Case> cases{
        {"'x^2'", "ok\n", 0},
        {"'integrat(x, x)'",
         "ok (1 warning)\n"
         "warning: `integrat` is not a builtin function. [unknown_function]\n"
         "  integrat(x, x)\n"
         "  ^^^^^^^^\n"
         "hint: Did you mean `integrate`? User functions are allowed.\n"
         "fix: Use integrate: integrate(x, x)\n",
         0},
        {"'Sin[x] + Cos[x]'",
         "invalid (2 errors)\n"
         "error: `Sin[...]` indexes a name; a call is written `sin(...)`. [square_bracket_call]\n"
         "  Sin[x] + Cos[x]\n"
         "  ^^^^^^\n"
         "hint: Functions are lowercase and take their arguments in parentheses.\n"
         "fix: Use sin(x): sin(x) + Cos[x]\n"
         "error: `Cos[...]` indexes a name; a call is written `cos(...)`. [square_bracket_call]\n"
         "  Sin[x] + Cos[x]\n"
         "           ^^^^^^\n"
         "hint: Functions are lowercase and take their arguments in parentheses.\n"
         "fix: Use cos(x): Sin[x] + cos(x)\n",
         2},
    };
    for (const Case& c : cases) {
        const Result r = tessarin_e2e::run_with_service(box, kNoService, "check " + c.query);
        EXPECT_EQ(r.code, c.code) << c.query;
        EXPECT_EQ(r.out, c.out) << c.query;
        EXPECT_EQ(r.err, "") << c.query;  // an invalid query is no error of the run
    }
}

// The report goes to stdout in either layout, and `--json` is accepted before or after the command
// name.
TEST(CheckCommand, JsonIsCompactInAPipeAndIndentedAtATerminal) {
    Sandbox box;
    Result r = tessarin_e2e::run_with_service(box, kNoService, "--json check -", "", std::string("  x^2 \n"));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "{\"ok\":true,\"diagnostics\":[]}\n");

    // The last argument runs the program at a terminal, which turns each `\n` written into `\r\n`;
    // hence the carriage returns in the expected text.
    r = tessarin_e2e::run_with_service(box, kNoService, "check --json 'x^2'", "", std::nullopt, true);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "{\r\n  \"ok\": true,\r\n  \"diagnostics\": []\r\n}\r\n");

    r = tessarin_e2e::run_with_service(box, kNoService, "--json check 'sin(x'");
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "");
    // Only the start is compared, so the rest of the diagnostic may change without breaking this
    // test.
    EXPECT_TRUE(r.out.starts_with(R"({"ok":false,"diagnostics":[{"severity":"error","code":"unclosed_bracket",)"))
        << r.out;

    // A blank query is an error of the run and goes to stderr, unlike an invalid query, whose
    // report is on stdout. Both exit with 2.
    r = tessarin_e2e::run_with_service(box, kNoService, "check -", "", std::string(" \n"));
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "error: the query is empty\n");
}

}  // namespace
