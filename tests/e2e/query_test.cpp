// The query command end to end: the built binary against the local test
// service, through the bare query and `query`.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "l10n/render.hpp"
#include "tests/e2e/e2e_util.hpp"
#include "tests/e2e/service_run.hpp"
#include "tests/fake_service/service.hpp"
#include "tests/support/test_key.hpp"

namespace {

using json = nlohmann::ordered_json;
using tessarin::fake::Answer;
using tessarin_e2e::Result;
using tessarin_e2e::Sandbox;
using testing::HasSubstr;
using testing::Not;

using test_support::kTestKey;

/// An answer of the service with the given status.
json answer(std::string_view status, double credits = 3) {
    // The result is `x^2/2` under every status, an error included; a test that needs an answer
    // without one erases it. The `cut` flag under `effort` follows the status, so the two cannot
    // disagree. Keys keep this order, which matters where a test compares the printed body with
    // `dump()`.
    return {{"id", "q_1"},
            {"status", status},
            {"result", {{"input", "x^2/2"}}},
            {"effort", {{"level", "standard"}, {"cut", status == "cut"}}},
            {"usage", {{"credits", credits}}}};
}

// The tests share one pattern: plan answers at the fake service, run the binary against it, then
// check the exit code, both output streams and the requests that arrived. A planned answer serves
// one request; with none planned the service answers by itself, a query with `x^2/2` and an
// account read with its own account page.
class QueryCommand : public testing::Test {
protected:
    /// Runs the binary against the service (see `run_with_service`).
    Result run(const std::string& args, const std::string& env = "", const std::optional<std::string>& input = {},
               bool terminal = false) {
        return tessarin_e2e::run_with_service(box, service.base_url(), args, env, input, terminal);
    }
    // Puts the test key in front of the extra variables, which are `NAME=value` words separated by
    // spaces. A test that needs no credential, or another one, calls `run` directly.
    Result query(const std::string& args, const std::string& env = "") {
        return run(args, std::string("TESSARIN_API_KEY=") + kTestKey + " " + env);
    }
    // Plans the answer to one query only, so a test that runs the binary twice with the same body
    // has to plan it twice.
    void plan_query(const json& body, int status = 200) {
        service.plan("POST", "/v1/query", Answer::json(status, body.dump()));
    }
    // Counts the attempts that reached the service, whatever they were answered, since the start
    // of the test or the last `service.reset()`.
    std::size_t sent() const { return service.count("POST", "/v1/query"); }
    std::size_t account_reads() const { return service.count("GET", "/v1/me"); }
    // Parses the body of the latest request, whatever its path, so it fits only runs that end with
    // the query: a partial answer, for one, is followed by a GET of the account. With no request
    // it gives null, so a comparison fails instead of reading the back of an empty log.
    json last_body() const {
        auto log = service.requests();
        return log.empty() ? json() : json::parse(log.back().body);
    }

    // GoogleTest builds the fixture anew for each test, so the request log starts empty and no
    // config file is left over from another test. Inside a test both persist from run to run, and
    // the counts add up.
    tessarin::fake::FakeService service;
    Sandbox box;
};

TEST_F(QueryCommand, ASolvedAnswerPrintsItsResultAndExitsWithZero) {
    auto r = query("'integrate(x, x)'");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "x^2/2\n");
    EXPECT_EQ(r.err, "");
    ASSERT_EQ(sent(), 1u);
    const auto request = service.requests().back();
    // The raw text is compared, not the parsed JSON: with no options given, the body must hold the
    // query and no other key.
    EXPECT_EQ(request.body, R"js({"query":"integrate(x, x)"})js");
    EXPECT_EQ(request.header("authorization"), std::string("Bearer ") + kTestKey);
    EXPECT_EQ(account_reads(), 0u);

    // The spaces around the expression are stripped before sending, and those inside it are kept.
    r = query("query '  integrate(x, x) '");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(last_body(), json({{"query", "integrate(x, x)"}}));
}

TEST_F(QueryCommand, EveryStatusEndsWithItsExitCode) {
    struct Case {
        std::string_view status;
        int code;
        bool status_line;
        std::size_t account_reads;
    };
    // `pondering` stands for a status the client does not know: the result and a status line are
    // still printed, but the exit code is the general 1. Only `partial` reads the account here,
    // since its note tells of a limit. `cut` does not, because this body names no `lifts_at`.
    for (const Case& c : std::vector<Case>{{"solved", 0, false, 0},
                                           {"cut", 10, true, 0},
                                           {"partial", 11, true, 1},
                                           {"unevaluated", 12, true, 0},
                                           {"error", 13, true, 0},
                                           {"pondering", 1, true, 0}}) {
        // The counts below are those of a single case, so the log of the case before has to go
        // first.
        service.reset();
        auto body = answer(c.status);
        if (c.status == "error") body["error"] = {{"kind", "domain"}, {"message", "log of zero"}};
        plan_query(body);
        auto r = query("'integrate(x, x)'");
        EXPECT_EQ(r.code, c.code) << c.status << r.err;
        EXPECT_THAT(r.out, testing::StartsWith("x^2/2\n")) << c.status;
        EXPECT_EQ(r.out.find("status: ") != std::string::npos, c.status_line) << c.status << r.out;
        EXPECT_EQ(account_reads(), c.account_reads) << c.status;
        if (c.status == "error") {
            EXPECT_THAT(r.out, HasSubstr("error: domain: log of zero")) << r.out;
        }
    }
}

TEST_F(QueryCommand, APartialAnswerNamesTheLimitAndIsPrintedWhenTheAccountCannotBeRead) {
    auto body = answer("partial");
    body["usage"]["limited_by"] = "effort";
    body["usage"]["limit"] = 30;
    json me = json::parse(tessarin_e2e::slurp(tessarin::fake::FakeService::default_fixtures() / "me.json"));
    // The two channels get different ceilings, so the 777 in the output shows that a run with an
    // API key is told the limit of the `api` channel and not the 55 of the interactive one.
    me["limits"]["api"]["max_credits"] = 777;
    me["limits"]["interactive"]["max_credits"] = 55;
    plan_query(body);
    service.plan("GET", "/v1/me", Answer::json(200, me.dump()));
    auto r = query("'integrate(x, x)'");
    EXPECT_EQ(r.code, 11) << r.err;
    EXPECT_THAT(r.out, HasSubstr("777 credits"));

    // The account is read only to complete the note. When that read fails, the answer and its exit
    // code stay as they were, and the failure itself is not mentioned on stderr.
    plan_query(body);
    service.plan("GET", "/v1/me", Answer::error(500, "internal", "down"));
    r = query("'integrate(x, x)'");
    EXPECT_EQ(r.code, 11) << r.err;
    EXPECT_THAT(r.out, testing::StartsWith("x^2/2\nstatus: partial"));
    EXPECT_THAT(r.out, Not(HasSubstr("777")));
    EXPECT_THAT(r.err, Not(HasSubstr("down")));
    // One read for each of the two runs, so the 500 was not asked again. The 503 below is, which
    // adds two reads and makes four.
    EXPECT_EQ(account_reads(), 2u);

    // Reading the account is repeated after a gateway error, unlike the query.
    plan_query(body);
    service.plan("GET", "/v1/me", Answer::error(503, "overloaded", "busy"));
    service.plan("GET", "/v1/me", Answer::json(200, me.dump()));
    r = query("'integrate(x, x)'");
    EXPECT_EQ(r.code, 11) << r.err;
    EXPECT_THAT(r.out, HasSubstr("777 credits"));
    EXPECT_EQ(account_reads(), 4u);
}

TEST_F(QueryCommand, ACutAnswerNotesAnEffortAboveTheChannelsCeiling) {
    json me = json::parse(tessarin_e2e::slurp(tessarin::fake::FakeService::default_fixtures() / "me.json"));
    me["limits"]["api"]["max_effort"] = "standard";
    me["limits"]["interactive"]["max_effort"] = "exhaustive";
    // The expected note is rendered from the message catalogue with the same arguments, so a
    // change of its wording does not break this test.
    const std::string note = tessarin::render_text_to_string(
        tessarin::Text::message("output-note-effort").arg("wanted", "deep").arg("ceiling", "standard"));
    struct Case {
        std::string_view lifts_at;
        std::string token;
        bool quiet;
        bool noted;
        std::size_t account_reads;
    };
    // The note needs an effort above the ceiling of the channel in use. `deep` is above
    // `standard`, and `standard` is not above itself. `galactic` is no effort the client can rank,
    // and `--quiet` would hide the note, so neither of these reads the account. The sign-in token
    // is held against the interactive ceiling `exhaustive`, which `deep` does not pass.
    for (const Case& c : std::vector<Case>{{"deep", kTestKey, false, true, 1},
                                           {"standard", kTestKey, false, false, 1},
                                           {"galactic", kTestKey, false, false, 0},
                                           {"deep", kTestKey, true, false, 0},
                                           // A sign-in token spends the interactive channel's limits.
                                           {"deep", "tdv_signin_0123456789", false, false, 1}}) {
        service.reset();
        auto body = answer("cut");
        body["effort"]["lifts_at"] = c.lifts_at;
        plan_query(body);
        service.plan("GET", "/v1/me", Answer::json(200, me.dump()));
        auto r = run(std::string(c.quiet ? "--quiet " : "") + "'integrate(x, x)'", "TESSARIN_API_KEY=" + c.token);
        EXPECT_EQ(r.code, 10) << c.lifts_at << r.err;
        EXPECT_EQ(r.err.find(note) != std::string::npos, c.noted) << c.lifts_at << r.err;
        EXPECT_EQ(account_reads(), c.account_reads) << c.lifts_at << " " << c.token;
    }
}

TEST_F(QueryCommand, JsonPrintsTheBodyAsItCameAndTheNoticesStillGoToStderr) {
    auto body = answer("cut");
    body["effort"]["lifts_at"] = "deep";
    // A key the client does not know, with `z` before `a`: the comparison with `dump()` fails if
    // the client drops unknown keys, sorts them or writes the body anew from its own types.
    body["from_the_future"] = {{"z", 1}, {"a", 2}};
    body["usage"]["notice"] = {{"kind", "renewal_failed"}, {"url", "https://pay.example/x"}};
    plan_query(body);
    auto r = query("--json 'integrate(x, x)'");
    EXPECT_EQ(r.code, 10) << r.err;
    EXPECT_EQ(r.out, body.dump() + "\n");
    // The effort note is no part of the body's own text, so it is still told on stderr, while the
    // renewal notice can be read in the JSON itself and is left out.
    EXPECT_THAT(r.err, HasSubstr("note: effort deep is above your plan"));
    EXPECT_THAT(r.err, Not(HasSubstr("pay.example")));  // no usage notice with JSON

    plan_query(body);
    r = query("--output json 'integrate(x, x)'");
    EXPECT_EQ(r.out, body.dump() + "\n");
}

TEST_F(QueryCommand, JsonIsIndentedAtATerminal) {
    plan_query(answer("solved"));
    auto r = run("--json 'integrate(x, x)'", std::string("TESSARIN_API_KEY=") + kTestKey, std::nullopt, true);
    EXPECT_EQ(r.code, 0) << r.out;
    // The run writes to a terminal, which turns each `\n` into `\r\n`, hence the carriage returns
    // here and in the next test.
    EXPECT_THAT(r.out, testing::StartsWith("{\r\n  \"id\": \"q_1\",\r\n  \"status\": \"solved\",\r\n"));
}

TEST_F(QueryCommand, APersonsColourTerminalGetsTheStyledAnswer) {
    const std::string env = std::string("TESSARIN_API_KEY=") + kTestKey + " TERM=xterm-256color";
    auto r = run("'integrate(x, x)'", env, std::nullopt, true);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_THAT(r.out, HasSubstr("\x1b["));
    // With the colour sequences taken out, the styled answer must be the plain one: styling adds
    // no text of its own to this answer.
    EXPECT_EQ(std::regex_replace(r.out, std::regex("\x1b\\[[0-9;]*m"), ""), "x^2/2\r\n");

    // Each of these turns the styling off alone, although `TERM` still promises colours. The
    // entries are of two sorts: one that begins with ` --` goes on the command line, the others
    // are appended to the environment, where the leading space separates them from `TERM`.
    for (const std::string plain : {" NO_COLOR=1", " CLAUDECODE=1", " --output text"}) {
        const bool option = plain.starts_with(" --");
        r = run((option ? plain + " " : std::string()) + "'integrate(x, x)'", env + (option ? "" : plain), std::nullopt,
                true);
        EXPECT_EQ(r.out, "x^2/2\r\n") << plain;
    }
}

TEST_F(QueryCommand, AMistypedCommandWordIsRefusedWithNearNamesAndNothingSent) {
    auto r = query("chek");
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "error: `chek` is not a command or a query\n"
              "hint: did you mean `check`?; to evaluate it anyway: tessarin query chek\n");
    EXPECT_EQ(sent(), 0u);

    // Both ways of insisting work: the explicit `query` command, and `--no-check` on the bare
    // query. The two requests counted below are these, as the refused run sent none.
    EXPECT_EQ(query("query chek").code, 0);
    EXPECT_EQ(query("--no-check chek").code, 0);
    EXPECT_EQ(sent(), 2u);
    EXPECT_EQ(last_body(), json({{"query", "chek"}}));
}

TEST_F(QueryCommand, StdinIsReadForADash) {
    auto r = run("query -", std::string("TESSARIN_API_KEY=") + kTestKey, "  x^2 \n");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(last_body(), json({{"query", "x^2"}}));

    // Only the ends of the input are trimmed. The blank line between the statements is sent as it
    // is, since the whole input is one program and not a list of queries.
    r = run("-", std::string("TESSARIN_API_KEY=") + kTestKey, "x^2\n\nx^3\n");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err,
              "warning: stdin is one program of 2 statements, not 2 queries; use `tessarin batch` for one "
              "query per line\n");
    EXPECT_EQ(last_body(), json({{"query", "x^2\n\nx^3"}}));
    EXPECT_EQ(sent(), 2u);

    // Two statements again, the second using the first. `--quiet` silences the warning and the
    // program is still sent, which makes the third request.
    r = run("--quiet -", std::string("TESSARIN_API_KEY=") + kTestKey, "a = 2\nb = a + 1\n");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");

    // Input of nothing but white space is empty after trimming. It is refused locally, so the
    // count stays at three.
    r = run("query -", std::string("TESSARIN_API_KEY=") + kTestKey, " \n\t\n");
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "error: the query is empty\n");
    EXPECT_EQ(sent(), 3u);
}

TEST_F(QueryCommand, RateLimitsAreWaitedOutAndGatewayErrorsAreNotRepeated) {
    auto limited = Answer::error(429, "rate_limited", "slow down");
    // A wait of zero seconds lets the client go through its waiting path without slowing the test.
    limited.headers.emplace_back("retry-after", "0");
    service.plan("POST", "/v1/query", limited);
    auto r = query("'integrate(x, x)'");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "x^2/2\n");
    EXPECT_EQ(sent(), 2u);

    service.reset();
    // Three refusals use up the first attempt and both repeats. A fourth attempt would find
    // nothing planned and be answered with `x^2/2`, so exit code 5 shows that the client gave up.
    for (int i = 0; i < 3; ++i) service.plan("POST", "/v1/query", limited);
    r = query("'integrate(x, x)'");
    EXPECT_EQ(r.code, 5);
    EXPECT_EQ(sent(), 3u);  // two waits at most

    // A query may be charged, so a gateway error ends it at the first attempt.
    service.reset();
    // One planned error is enough: a repeat would get the service's usual answer and end with 0.
    service.plan("POST", "/v1/query", Answer::error(503, "overloaded", "busy"));
    r = query("'integrate(x, x)'");
    EXPECT_EQ(r.code, 5);
    EXPECT_THAT(r.err, HasSubstr("busy"));
    EXPECT_EQ(sent(), 1u);
}

TEST_F(QueryCommand, AnAnswerOfManyStepsPrintsWholeAndCleanInBothForms) {
    // Large enough that the output is far longer than a pipe usually holds at once, and that step
    // numbers grow from one digit to five.
    constexpr int kSteps = 10000;
    json items = json::array();
    for (int i = 1; i <= kSteps; ++i) {
        const std::string n = std::to_string(i);
        // An escape sequence in the result of each step and a bell in its explanation: the
        // service's text must not be able to steer the terminal.
        items.push_back({{"id", i},
                         {"rule", "power_rule"},
                         {"on", {{"input", "x^" + n}}},
                         {"to", {{"input", "x^" + n + "\x1b[2J"}}},
                         {"explanation", {{"text", "step \x07" + n}}}});
    }
    json body = answer("solved");
    body["steps"] = {{"verified", true}, {"items", items}};
    plan_query(body);
    auto r = query("--steps 'integrate(x, x)'");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out.find_first_of("\x1b\x07"), std::string::npos);
    // Only the control character itself is removed. The printable rest of the sequence, `[2J`,
    // stays in the text.
    EXPECT_TRUE(r.out.starts_with("x^2/2\nsteps: verified\n  1. step 1\n     = x^1[2J\n")) << r.out.substr(0, 200);
    // The second line of a step is indented to the text after its number: 5 columns for `  1. `,
    // and 2 + 5 + 2 = 9 for `  10000. `.
    EXPECT_TRUE(
        r.out.ends_with("\n  10000. step 10000\n         = x^10000[2J\n"
                        "Checked: the derivation reproduces the engine's answer.\n"));
    // Two lines come first, the result and `steps: verified`, then two for each step, then the
    // closing `Checked:` line: 2 + 20000 + 1 = 20003.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2 + 2 * kSteps + 1);

    plan_query(body);
    r = query("--json --steps 'integrate(x, x)'");
    ASSERT_EQ(r.code, 0) << r.err;
    // The JSON form loses nothing: control characters are escaped inside JSON strings, so they
    // come back on parsing and the whole body is equal.
    EXPECT_EQ(json::parse(r.out), body);
}

TEST_F(QueryCommand, QuietShowsTheCostOfAnUnsolvedAnswerOnly) {
    struct Case {
        std::string_view status;
        double credits;
        std::string err;
    };
    // With `--quiet` the cost is told only if the answer is not solved and something was charged,
    // so a cut answer of 0 credits stays silent. One credit is written in the singular.
    for (const Case& c : std::vector<Case>{{"cut", 3, "cost: 3 credits\n"},
                                           {"unevaluated", 1, "cost: 1 credit\n"},
                                           {"solved", 3, ""},
                                           {"cut", 0, ""}}) {
        auto body = answer(c.status, c.credits);
        body["error"] = {{"kind", "domain"}, {"message", "hidden when quiet"}};
        plan_query(body);
        auto r = query("--quiet 'integrate(x, x)'");
        EXPECT_EQ(r.err, c.err) << c.status << c.credits;
        EXPECT_EQ(r.out, "x^2/2\n") << c.status;  // no status or error line when quiet
    }
}

TEST_F(QueryCommand, TheShowListChoosesTheSections) {
    auto body = answer("cut");
    body["error"] = {{"kind", "domain"}, {"message", "too deep"}};
    plan_query(body);
    // Leaving `status` out of the list hides the status line, but the error is printed all the
    // same, and the exit code still comes from the status.
    auto r = query("--show result 'integrate(x, x)'");
    EXPECT_EQ(r.code, 10);
    EXPECT_THAT(r.out, Not(HasSubstr("status:")));
    EXPECT_THAT(r.out, HasSubstr("error: domain: too deep"));

    // Without the option a solved answer has no status line; asked for by name, it is printed, and
    // the result, not in the list, is dropped.
    plan_query(answer("solved"));
    r = query("--show status 'integrate(x, x)'");
    EXPECT_THAT(r.out, HasSubstr("solved"));
    EXPECT_THAT(r.out, Not(HasSubstr("x^2/2")));
}

TEST_F(QueryCommand, AnAnswerWithNothingToShowWritesNothing) {
    auto failed = answer("error");
    // Without a result, and with the error hidden by `--quiet`, no section is left to print. The
    // exit code 13 is then the only sign of the failure.
    failed.erase("result");
    failed["error"] = {{"kind", "domain"}, {"message", "hidden when quiet"}};
    struct Case {
        std::string name;
        std::string args;
        json body;
        int code;
        std::vector<std::string> outputs;
    };
    // The Markdown form names the query above any answer.
    const std::vector<Case> cases{
        {"quiet on an error", "--quiet", failed, 13, {"text", "rich"}},
        {"methods and check of an answer with neither",
         "--show methods,check",
         answer("solved"),
         0,
         {"text", "rich", "markdown"}},
    };
    for (const Case& c : cases) {
        for (const std::string& output : c.outputs) {
            plan_query(c.body);
            const auto r = query("--output " + output + " " + c.args + " 'integrate(x, x)'", "LANG=C.UTF-8");
            EXPECT_EQ(r.code, c.code) << c.name << ", " << output << ": " << r.err;
            // Not even a blank line may appear. This matters most for the rich form, whose card
            // otherwise opens with an empty line.
            EXPECT_EQ(r.out, "") << c.name << ", " << output;
        }
    }
}

TEST_F(QueryCommand, TheUsageNoticeFollowsOnStderrWithoutControls) {
    auto body = answer("solved");
    body["usage"]["notice"] = {{"kind", "credits_low"},
                               {"below_percent", 10},
                               {"left", 12.5},
                               {"allowance", 300},
                               {"resets_at", "2026-05-01T00:00:00Z"}};
    // The arguments show what the client makes of the notice: the amount left keeps its fraction,
    // and the time of the reset is cut to its date.
    const std::string expected = tessarin::render_text_to_string(tessarin::Text::message("output-notice-credits-low")
                                                                     .arg("percent", 10)
                                                                     .arg("left", "12.5")
                                                                     .arg("date", "2026-05-01"));
    plan_query(body);
    auto r = query("'integrate(x, x)'");
    EXPECT_EQ(r.err, expected + "\n");

    // The URL carries an escape sequence and U+202E, the right-to-left override, which can make an
    // address read as another one. Both characters are removed, and the printable `[2J` remains.
    body["usage"]["notice"] = {{"kind", "renewal_failed"}, {"url", "https://pay.example/\x1b[2J\u202enow"}};
    plan_query(body);
    r = query("'integrate(x, x)'");
    EXPECT_THAT(r.err, HasSubstr("https://pay.example/[2Jnow"));
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos);

    plan_query(body);
    EXPECT_EQ(query("--quiet 'integrate(x, x)'").err, "");
}

TEST_F(QueryCommand, TheRequestCarriesTheOptionsAndTheirEnvironment) {
    // `OFF` in capitals counts as false. The body below is compared as text, so the order of the
    // keys is fixed too, and `--tex` adds `tex` to the `input` format instead of replacing it.
    auto r = query("--steps --alternatives 1 --tex 'integrate(x, x)'", "TESSARIN_EFFORT=deep TESSARIN_IMPROVE=OFF");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(service.requests().back().body,
              R"js({"query":"integrate(x, x)","effort":"deep","steps":true,"format":["input","tex"],)js"
              R"js("improve":false,"alternatives":1})js");

    // Opening a file for writing does not create its directory, so this has to come first. The
    // stream is a temporary and closes at the end of its statement, which puts the text in the
    // file before the binary starts.
    std::filesystem::create_directories(box.config);
    std::ofstream(box.config / "config.toml") << "effort = 120\nimprove = false\n";
    r = query("'integrate(x, x)'");
    EXPECT_EQ(r.code, 0) << r.err;
    // The effort from the file is a number and must be sent as one, not as the string `"120"`.
    EXPECT_EQ(last_body(), json({{"query", "integrate(x, x)"}, {"effort", 120}, {"improve", false}}));

    r = query("--alternatives 1 'integrate(x, x)'");
    EXPECT_EQ(r.code, 2);
    EXPECT_THAT(r.err, HasSubstr("--alternatives needs --steps"));
    r = query("'integrate(x, x)'", "TESSARIN_IMPROVE=maybe");
    EXPECT_EQ(r.code, 2);
    EXPECT_THAT(r.err, HasSubstr("TESSARIN_IMPROVE: invalid value `maybe`: expected 0 or 1"));
    // Only the two accepted runs reached the service. The missing `--steps` and the bad variable
    // were both found before sending.
    EXPECT_EQ(sent(), 2u);
}

// The root's query options act on the bare query only: before any other
// command they would be dropped, so the run is refused, naming the option and
// where it goes, before anything is sent.
TEST_F(QueryCommand, AQueryOptionBeforeAnotherCommandIsRefusedBeforeAnythingIsSent) {
    const std::vector<std::string> options = {
        "--steps",     "--why",         "--detail brief", "--alternatives 1", "--format tex", "--tex",
        "--show cost", "--math linear", "--effort deep",  "--no-improve",     "--no-check",   "--allow-unknown",
    };
    struct Command {
        std::string name;
        std::string words;
    };
    const std::vector<Command> commands = {{"query", "query 'integrate(x, x)'"}, {"batch", "batch"}, {"tui", "tui"}};
    for (const auto& option : options) {
        // Cuts an option such as `--detail brief` to its name, as the messages name the option
        // without its value. For an option without a value `find` gives `npos`, and the whole
        // string is kept.
        const std::string name = option.substr(0, option.find(' '));
        for (const auto& command : commands) {
            // Twelve options before three commands make 36 runs, and each must give exactly the
            // same message with only the two names changed.
            const Result r = query(option + " " + command.words);
            EXPECT_EQ(r.code, 2) << option << " " << command.name << r.err;
            EXPECT_EQ(r.out, "") << option << " " << command.name;
            EXPECT_EQ(r.err, "error: " + name + " before `" + command.name +
                                 "` would be lost: there only a bare query reads it\nhint: put " + name + " after `" +
                                 command.name + "`\n")
                << option << " " << command.name;
        }
    }
    // Commands with an option of that name are told to take it; the others, that they have none.
    const struct {
        std::string words;
        std::string hint;
    } others[] = {
        {"--effort deep ask 'x'", "hint: put --effort after `ask`\n"},
        {"--tex check-step 'x' --candidate 'x'", "hint: put --tex after `check-step`\n"},
        {"--steps whoami", "hint: `whoami` takes no --steps: leave it out\n"},
        {"--no-check keys list", "hint: `keys` takes no --no-check: leave it out\n"},
    };
    // The hint depends on the command: one that has the option is told where to put it, and one
    // without it is told to leave it out. For `keys list` the name given is that of the top
    // command, `keys`.
    for (const auto& c : others) {
        const Result r = query(c.words);
        EXPECT_EQ(r.code, 2) << c.words;
        EXPECT_THAT(r.err, testing::EndsWith(c.hint)) << c.words;
    }
    // With `--json` the refusal goes to stdout as one document, with the message and the hint in
    // fields of their own.
    const Result json_form = query("--json --no-improve query x");
    EXPECT_EQ(json_form.code, 2);
    EXPECT_EQ(json_form.out, R"({"error":{"code":"invalid_request","message":"--no-improve before `query` would be )"
                             R"(lost: there only a bare query reads it","hint":"put --no-improve after `query`"}})"
                             "\n");
    // Checks every run above at once, and for requests of any kind: a refused command may not even
    // read the account.
    EXPECT_TRUE(service.requests().empty());

    // The bare query reads them all, and a command reads its own.
    auto r = query("--no-improve --effort deep --steps --why --math linear 'integrate(x, x)'");
    EXPECT_EQ(r.code, 0) << r.err;
    const json body = last_body();
    EXPECT_EQ(body["improve"], false);
    EXPECT_EQ(body["effort"], "deep");
    EXPECT_EQ(body["steps"], true);
    r = query("query --no-improve 'integrate(x, x)'");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(last_body()["improve"], false);
}

/// A solved answer whose result stacks as a fraction, with its TeX form.
json stacked_answer(double credits = 3) {
    json body = answer("solved", credits);
    // Replaces the whole result of `answer`, so the `x^2/2` is gone and both forms tell of the
    // same fraction.
    body["result"] = {{"input", "(x + 1)/2"}, {"tex", "\\frac{x+1}{2}"}};
    return body;
}

TEST_F(QueryCommand, RichAnswerIsACardWithTheResultTypeset) {
    plan_query(stacked_answer());
    auto r = query("--output rich 'integrate(x + 1, x)'", "LANG=C.UTF-8");
    EXPECT_EQ(r.code, 0) << r.err;
    // The bar is one column wider than the numerator on each side, 5 + 2 = 7, and the 2 stands
    // under its middle. The one-line form follows the stacked one, as that is the form that can be
    // typed again.
    EXPECT_EQ(r.out,
              "\n"
              "   x + 1\n"
              "  ───────\n"
              "     2\n"
              "\n"
              "  (x + 1)/2\n"
              "\n"
              "  tex  \\frac{x+1}{2}\n");
    // Linear mathematics, or a terminal without Unicode, gives the one-line result.
    for (const std::string env : {"LANG=C.UTF-8 TESSARIN_MATH=linear", "LANG=C"}) {
        plan_query(stacked_answer());
        r = query("--output rich 'integrate(x + 1, x)'", env);
        // The result appears once here: the stacked form is left out, and nothing repeats the line
        // in its place.
        EXPECT_EQ(r.out, "\n  (x + 1)/2\n\n  tex  \\frac{x+1}{2}\n") << env;
    }
    plan_query(stacked_answer());
    r = query("--output rich --math linear 'integrate(x + 1, x)'", "LANG=C.UTF-8");
    EXPECT_EQ(r.out, "\n  (x + 1)/2\n\n  tex  \\frac{x+1}{2}\n");
}

TEST_F(QueryCommand, RichAnswerShowsTheStatusOfAnUnsolvedAnswerAndTheError) {
    plan_query(answer("cut"));
    auto r = query("--output rich 'integrate(x, x)'", "LANG=C.UTF-8");
    EXPECT_EQ(r.code, 10) << r.err;
    // A simple power is set with a raised digit on the same line. The body has no `lifts_at` and
    // no TeX form, so the status gives only its general reason and no `tex` line follows.
    EXPECT_EQ(r.out, "\n  x²/2\n\n  ◐ cut  a bound refused some search\n");

    json error = answer("error", 2);
    // Without a result the card holds only the error line, which also tells the charge, here the 2
    // credits passed to `answer`.
    error.erase("result");
    error["error"] = {{"kind", "domain"}, {"message", "log of 0"}};
    plan_query(error);
    r = query("--output rich 'log(0)'", "LANG=C.UTF-8");
    EXPECT_EQ(r.code, 13) << r.err;
    EXPECT_EQ(r.out, "\n  ✘ domain: log of 0  charged 2 credits\n");
}

TEST_F(QueryCommand, MarkdownAnswerIsAListOfFields) {
    plan_query(stacked_answer());
    auto r = query("--output markdown 'integrate(x + 1, x)'");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "- **query:** `integrate(x + 1, x)`\n"
              "- **result:** `(x + 1)/2`\n"
              "- **tex:** $\\frac{x+1}{2}$\n");

    json partial = answer("partial");
    partial["usage"]["limited_by"] = "request";
    partial["usage"]["limit"] = 3;
    plan_query(partial);
    r = query("--output markdown 'integrate(x, x)'");
    EXPECT_EQ(r.code, 11) << r.err;
    // Only the head of the status line is checked here; the next test compares the full note in
    // its text and rich forms.
    EXPECT_THAT(r.out, HasSubstr("- **status:** partial ("));

    json error = answer("error", 2);
    error["error"] = {{"kind", "domain"}, {"message", "log of 0"}};
    plan_query(error);
    r = query("--output markdown 'log(0)'");
    EXPECT_EQ(r.code, 13) << r.err;
    // Unlike the error in the rich test, this one keeps its result, and the list shows the result
    // and the error side by side.
    EXPECT_EQ(r.out,
              "- **query:** `log(0)`\n- **result:** `x^2/2`\n- **status:** error\n"
              "- **error:** domain: log of 0 (charged 2 credits)\n");
}

/// A solved answer with a derivation of one step.
json stepped_answer() {
    json body = answer("solved");
    // The outer braces of `items` hold one object and not pairs of key and value, so they make an
    // array of one step. With one level less, `items` would itself become an object.
    body["steps"] = {{"verified", true},
                     {"task", "integrate(x, x)"},
                     {"items",
                      {{{"id", 1},
                        {"rule", "integrate.power"},
                        {"on", {{"input", "integrate(x, x)"}}},
                        {"to", {{"input", "x^2/2"}}}}}}};
    return body;
}

TEST_F(QueryCommand, RichAndMarkdownAnswersOfAPartialAndASteppedAnswer) {
    json partial = answer("partial");
    partial["usage"]["limited_by"] = "request";
    partial["usage"]["limit"] = 3;
    plan_query(partial);
    auto r = query("--output rich 'integrate(x, x)'", "LANG=C.UTF-8");
    EXPECT_EQ(r.code, 11) << r.err;
    // The first run used up the planned answer, so the same body is planned again for the text
    // form.
    plan_query(partial);
    const auto text = query("--output text 'integrate(x, x)'", "LANG=C.UTF-8");
    const std::size_t open = text.out.find("status: partial (");
    ASSERT_NE(open, std::string::npos) << text.out;
    // `status: partial (` is 17 characters long, so the note starts at `open + 17`. Its end is
    // sought as `)` with a newline, because the note has a bracket of its own in `(at most 300
    // credits)`, and a search for `)` alone would stop there.
    const std::string note = text.out.substr(open + 17, text.out.find(")\n", open) - open - 17);
    // The note without its parentheses, folded at 80 columns under the word after the glyph.
    EXPECT_EQ(r.out,
              "\n  x²/2\n\n"
              "  ◐ partial  the limit of 3 credits ran out and was charged; this is the last\n"
              "    level's result; raise --effort (at most 300 credits) or simplify the query;\n"
              "    every retry is charged\n");
    // The 3 is the `limit` in the usage block, and the 300 is the ceiling from the account page.
    // The rich form above has the same words, broken only by its line ends and indents.
    EXPECT_EQ(note,
              "the limit of 3 credits ran out and was charged; this is the last level's result; raise --effort (at "
              "most 300 credits) or simplify the query; every retry is charged");

    // This step has no explanation text, so both forms below show its rule with `on` and `to` on
    // one line.
    plan_query(stepped_answer());
    r = query("--output rich --steps 'integrate(x, x)'", "LANG=C.UTF-8");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "\n"
              "  x²/2\n"
              "\n"
              "  steps: verified\n"
              "    1 integrate.power: integrate(x, x) => x^2/2\n"
              "\n"
              "  Checked  the derivation reproduces the engine's answer\n");

    plan_query(stepped_answer());
    r = query("--output markdown --steps 'integrate(x, x)'");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "- **query:** `integrate(x, x)`\n"
              "- **result:** `x^2/2`\n"
              "\n"
              "## Derivation\n"
              "\n"
              "steps: verified\n"
              "\n"
              "   1 integrate.power: integrate(x, x) => x^2/2\n"
              "\n"
              "Checked: the derivation reproduces the engine's answer.\n");
}

TEST_F(QueryCommand, ALocalSyntaxErrorStopsBeforeAnythingIsSentEvenWithoutACredential) {
    auto r = query("'sin(x'");
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, testing::StartsWith("error: "));
    EXPECT_THAT(r.err, HasSubstr("sin(x"));  // the report shows the place
    EXPECT_EQ(sent(), 0u);

    // The same text with no credential set: exit code 2 again, so the check of the syntax comes
    // before a credential is looked for.
    r = run("'sin(x'");
    EXPECT_EQ(r.code, 2);

    r = query("--json 'sin(x'");
    EXPECT_EQ(r.code, 2);
    const auto document = json::parse(r.out);
    EXPECT_EQ(document["error"]["code"], "syntax_error");
    // Asserted, not only expected, because the next line takes the first element, and indexing a
    // value that is not an array would throw.
    ASSERT_TRUE(document["error"]["details"]["diagnostics"].is_array());
    EXPECT_EQ(document["error"]["details"]["diagnostics"][0]["severity"], "error");
    EXPECT_EQ(sent(), 0u);
}

TEST_F(QueryCommand, AnOversizedQueryIsRefusedBeforeTheLocalCheck) {
    // Unclosed brackets: the check would refuse the text with a syntax error.
    const std::string over = std::string(61441, '(');
    const std::string refusal =
        "error: the query is 61441 bytes; the API accepts at most 61440\n"
        "hint: send a shorter query, or split it into several\n";
    // The size is checked before the credential too: the refusal is the same, byte for byte, with
    // a key and without one.
    for (const std::string& env : {std::string("TESSARIN_API_KEY=") + kTestKey, std::string()}) {
        auto r = run("query -", env, over);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, refusal);
    }
    // `--no-check` skips the check of the syntax but not that of the size.
    EXPECT_EQ(run("--no-check -", std::string("TESSARIN_API_KEY=") + kTestKey, over).err, refusal);
    // At the limit the check still speaks first.
    auto r = run("query -", std::string("TESSARIN_API_KEY=") + kTestKey, std::string(61440, '('));
    // 61440 bytes pass the size check, so the refusal now comes from the unclosed brackets and
    // does not mention the limit. The count below covers all four runs: none sent a request.
    EXPECT_EQ(r.code, 2);
    EXPECT_THAT(r.err, Not(HasSubstr("61440")));
    EXPECT_EQ(sent(), 0u);
}

TEST_F(QueryCommand, AMisspeltBuiltInBlocksTheQueryUnlessUnknownNamesAreAllowed) {
    auto r = query("'Integral(x, x)'");
    EXPECT_EQ(r.code, 2);
    EXPECT_THAT(r.err, HasSubstr("--allow-unknown"));
    EXPECT_EQ(sent(), 0u);

    // Allowed, the finding is a warning: its report goes to stderr and the query is sent.
    r = query("--allow-unknown 'Integral(x, x)'");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "x^2/2\n");
    EXPECT_THAT(r.err, testing::StartsWith("warning: "));
    EXPECT_THAT(r.err, HasSubstr("Integral(x, x)"));
    // The option does two things: it turns the local error into a warning, and it travels in the
    // body as `allow_unknown`.
    EXPECT_EQ(last_body(), json({{"query", "Integral(x, x)"}, {"allow_unknown", true}}));

    r = query("--quiet --allow-unknown 'Integral(x, x)'");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(sent(), 2u);
}

TEST_F(QueryCommand, WithoutTheCheckTheServicesSyntaxErrorGetsTheSameReport) {
    // In `sin(x` the open bracket is at offset 3 and ends before offset 4, the two numbers passed
    // here.
    service.plan("POST", "/v1/query", tessarin_e2e::unclosed_bracket_answer(3, 4));
    auto r = query("--no-check 'sin(x'");
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(sent(), 1u);
    // The service's code `syntax_error` stands in the first line, which shows that the error came
    // from the answer. The report still quotes the query, as the local check's does.
    EXPECT_THAT(r.err, testing::StartsWith("error: syntax_error: unclosed `(`\n"));
    EXPECT_THAT(r.err, HasSubstr("sin(x"));
}

/// The lines of `text` that are log lines (a level word in capitals first).
std::vector<std::string> log_lines(const std::string& text) {
    // The level words are padded to five characters on the left, so INFO and WARN begin with a
    // space. Other text on stderr, such as `note:` or `error:`, is in small letters and does not
    // match.
    static const std::regex level("^(TRACE|DEBUG| INFO| WARN|ERROR) ");
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (std::regex_search(line, level)) lines.push_back(line);
    }
    return lines;
}

TEST_F(QueryCommand, VerboseLogsEachExchangeOnStderrWithoutTheToken) {
    const std::string url = service.base_url() + "/v1/query";
    // The time taken differs from run to run, so only its form is matched: a number and one of
    // four units.
    const std::regex answered("DEBUG POST " + url + " -> 200 OK in [0-9.]+(s|ms|µs|ns)");
    for (const std::string& way : {std::string("-v"), std::string("--verbose")}) {
        auto r = query(way + " 'integrate(x, x)'");
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "x^2/2\n");
        const auto lines = log_lines(r.err);
        // One line is written when the request goes out and one when its answer is in, so an
        // exchange that hangs would still leave the first.
        ASSERT_EQ(lines.size(), 2u) << r.err;
        EXPECT_EQ(lines[0], "DEBUG POST " + url);
        EXPECT_TRUE(std::regex_match(lines[1], answered)) << lines[1];
        EXPECT_THAT(r.err, Not(HasSubstr(kTestKey)));
        // Looking for `Bearer` as well catches a log that prints the authorization header with the
        // key masked.
        EXPECT_THAT(r.err, Not(HasSubstr("Bearer")));
    }

    // The log setting does the same without the flag, and takes its place.
    auto r = query("'integrate(x, x)'", "TESSARIN_LOG=tessarin::api=debug");
    EXPECT_EQ(r.code, 0) << r.err;
    auto lines = log_lines(r.err);
    ASSERT_EQ(lines.size(), 2u) << r.err;
    EXPECT_EQ(lines[0], "DEBUG POST " + url);
    EXPECT_TRUE(std::regex_match(lines[1], answered)) << lines[1];
    EXPECT_THAT(r.err, Not(HasSubstr(kTestKey)));
    // The variable wins over the flag: at `warn` the debug lines that `-v` asks for are not
    // written.
    r = query("-v 'integrate(x, x)'", "TESSARIN_LOG=tessarin::api=warn");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");

    // Without either, nothing is logged.
    r = query("'integrate(x, x)'");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

TEST_F(QueryCommand, VerboseLogsEveryAttemptAndEveryFailedExchange) {
    // A partial answer reads the account; its GET is repeated after gateway errors.
    plan_query(answer("partial"));
    // Three errors use up the three tries of the account read. The run then goes on without the
    // account and keeps the partial answer's exit code 11.
    for (int i = 0; i < 3; ++i) service.plan("GET", "/v1/me", Answer::error(503, "overloaded", "busy"));
    auto r = query("-v 'integrate(x, x)'");
    EXPECT_EQ(r.code, 11) << r.err;
    const std::string me = service.base_url() + "/v1/me";
    std::vector<std::string> gets;
    for (const auto& line : log_lines(r.err)) {
        // Keeps the account's lines and drops those of the POST, and cuts the time taken so that
        // the rest can be compared as fixed text.
        if (line.starts_with("DEBUG GET ")) gets.push_back(std::regex_replace(line, std::regex(" in .*"), ""));
    }
    // Each try logs its request and its answer, so three tries give six lines, in the order they
    // happened.
    EXPECT_EQ(gets, (std::vector<std::string>{"DEBUG GET " + me, "DEBUG GET " + me + " -> 503 Service Unavailable",
                                              "DEBUG GET " + me, "DEBUG GET " + me + " -> 503 Service Unavailable",
                                              "DEBUG GET " + me, "DEBUG GET " + me + " -> 503 Service Unavailable"}))
        << r.err;
    EXPECT_EQ(service.count("GET", "/v1/me"), 3u);
    EXPECT_THAT(r.err, Not(HasSubstr(kTestKey)));

    // Nothing listens on the discard port: the exchange fails and says why.
    r = query("-v 'integrate(x, x)'", "TESSARIN_API_URL=http://127.0.0.1:9");
    EXPECT_EQ(r.code, 1);
    const auto lines = log_lines(r.err);
    ASSERT_EQ(lines.size(), 2u) << r.err;
    EXPECT_EQ(lines[0], "DEBUG POST http://127.0.0.1:9/v1/query");
    EXPECT_THAT(lines[1], testing::StartsWith("DEBUG POST http://127.0.0.1:9/v1/query failed: ")) << lines[1];
    EXPECT_THAT(r.err, HasSubstr("error: cannot reach http://127.0.0.1:9"));
    EXPECT_THAT(r.err, Not(HasSubstr(kTestKey)));
}

}  // namespace
