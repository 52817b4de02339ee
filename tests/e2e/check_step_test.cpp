// The check-step command end to end: the built binary against the local test
// service, from the request body it writes to the verdict's exit code.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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

// The tests plan answers and count requests under this one path, and the bad-response messages
// below name it too.
constexpr char kStepPath[] = "/v1/steps/check";
// The single quotes are for the shell: they keep the brackets, the `*` and the space in one
// argument. They do not reach the program, as the expected bodies show the query without them.
constexpr char kProblem[] = "'integrate(x*exp(x), x)'";

/// A step-check answer with the verdict.
json step_answer(std::string_view verdict) {
    // The type is `ordered_json`, so the members go out in the order written here. Step 2 and
    // balance 41 come back in the expected texts as "step 2" and "(balance 41)".
    return {{"id", "sc_1"}, {"result", verdict}, {"step", 2}, {"usage", {{"credits", 1}, {"balance", 41}}}};
}

// GoogleTest builds a new fixture for each test, so planned answers, logged requests and the
// sandbox of one test do not reach the next. Within a test they add up, so `sent()` counts all
// step requests since the start or the last `service.reset()`.
class CheckStepCommand : public testing::Test {
protected:
    // The test key is set on every run, with the caller's `env` assignments after it. `args` is
    // text for the shell and must come already quoted.
    Result run(const std::string& args, const std::string& env = "", const std::optional<std::string>& input = {}) {
        return tessarin_e2e::run_with_service(box, service.base_url(), "check-step " + args,
                                              std::string("TESSARIN_API_KEY=") + test_support::kTestKey + " " + env,
                                              input);
    }
    // Planned answers are used up in order, one for each request: the rate-limit test plans a 429
    // and then a 200, and one run takes both. Plan before the run that needs the answer.
    void plan(Answer answer) { service.plan("POST", kStepPath, std::move(answer)); }
    // This overload dumps the value compactly and answers 200. A test that cares about the exact
    // bytes builds its `Answer` from a string instead.
    void plan(const json& body) { plan(Answer::json(200, body.dump())); }
    std::size_t sent() const { return service.count("POST", kStepPath); }
    // With no request logged this gives an empty string, so the comparison fails with a readable
    // message where `back()` on an empty log would be undefined. It takes the newest request of
    // any path, not just the step path.
    std::string last_body() const {
        auto log = service.requests();
        return log.empty() ? std::string() : log.back().body;
    }

    tessarin::fake::FakeService service;
    Sandbox box;
};

// Bodies are compared as text, so a change in member order fails just as a wrong value does.
TEST_F(CheckStepCommand, TheRequestBodyHoldsWhatWasGivenInMemberOrder) {
    struct Case {
        std::string args;
        std::string env;
        std::string body;
    };
    // The `js` delimiter is needed because the text holds `)"` after the integral, which would end
    // a plain `R"(` literal. The closing brace is left off so that each case can append its own
    // members. Without `--state`, the state repeats the query.
    const std::string head =
        R"js({"query":"integrate(x*exp(x), x)","state":"integrate(x*exp(x), x)","candidate":"x*exp(x)")js";
    // The first case has blanks around the candidate, and they are trimmed. An effort in digits
    // goes out as a number, a word as a string. The last case gives its flags as method, depth,
    // effort, tex, yet the body has effort, format, depth, method: the order does not follow the
    // command line.
    const std::vector<Case> cases = {
        {"--candidate ' x*exp(x) '", "", head + "}"},
        {"--candidate 'x*exp(x)' --tex", "", head + R"(,"format":["input","tex"]})"},
        {"--candidate 'x*exp(x)' --depth value", "", head + R"(,"depth":"value"})"},
        {"--candidate 'x*exp(x)' --depth form", "", head + R"(,"depth":"form"})"},
        {"--candidate 'x*exp(x)' --effort 300", "", head + R"(,"effort":300})"},
        {"--candidate 'x*exp(x)' --effort deep", "", head + R"(,"effort":"deep"})"},
        // Without --effort the environment gives it; the flag wins over it.
        {"--candidate 'x*exp(x)'", "TESSARIN_EFFORT=quick", head + R"(,"effort":"quick"})"},
        {"--candidate 'x*exp(x)' --effort 30", "TESSARIN_EFFORT=quick", head + R"(,"effort":30})"},
        {"--candidate 'x*exp(x)' --method integrate.parts", "", head + R"(,"method":"integrate.parts"})"},
        {"--candidate 'x*exp(x)' --method integrate.parts --depth value --effort deep --tex", "",
         head + R"(,"effort":"deep","format":["input","tex"],"depth":"value","method":"integrate.parts"})"},
    };
    for (const Case& c : cases) {
        plan(step_answer("later"));
        const Result r = run(std::string(kProblem) + " " + c.args, c.env);
        EXPECT_EQ(r.code, 0) << c.args << r.err;
        EXPECT_EQ(last_body(), c.body) << c.args;
    }
    // One request for each run: a repeated or extra call would show up here even if the last body
    // was right.
    EXPECT_EQ(sent(), cases.size());

    // The state goes out as typed, spaces and all; the query from stdin is trimmed.
    plan(step_answer("later"));
    const Result r = run("- --candidate 'u = x' --state '  x*exp(x)  '", "", "\n  integrate(x*exp(x), x) \n");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(last_body(), R"js({"query":"integrate(x*exp(x), x)","state":"  x*exp(x)  ","candidate":"u = x"})js");
}

// A run may break several rules at once, and these cases fix which one is reported first.
TEST_F(CheckStepCommand, LocalRefusalsComeInOrderAndSendNothing) {
    struct Case {
        std::string args;
        int code;
        std::string err_start;
        std::string err_has;
    };
    // In the first case both texts are blank and the query is named; the second has a good query,
    // so the candidate's turn comes. The method `integrate.part` is one letter short of a real
    // one, which brings the suggestion.
    const std::vector<Case> cases = {
        {"'  ' --candidate '   '", 2, "error: the query is empty\n", ""},
        {"'x^2' --candidate '   '", 2, "error: the line to check is empty\n", ""},
        {"'x^2' --candidate '2*x' --method integrate.part", 2, "error: unknown method `integrate.part`\n",
         "did you mean `integrate.parts`"},
        // Both texts are wrong: the candidate's error is the one told.
        {"'sin(x' --candidate '2*(x'", 2, "error: ", "2*(x"},
        {"'x^2' --candidate '2*x' --state 'x^(2'", 2, "error: ", "x^(2"},
    };
    for (const Case& c : cases) {
        const Result r = run(c.args);
        EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.err;
        EXPECT_THAT(r.err, testing::StartsWith(c.err_start)) << c.args;
        // An empty `err_has` is found in every string, so for the blank-text cases this line
        // checks nothing more.
        EXPECT_THAT(r.err, HasSubstr(c.err_has)) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
    }
    // The first refusal told about the candidate, not the query.
    const Result both = run("'sin(x' --candidate '2*(x'");
    EXPECT_THAT(both.err, Not(HasSubstr("sin(x")));
    // A bad effort in the environment counts only without --effort.
    const Result bad_effort = run("'x^2' --candidate '2*x'", "TESSARIN_EFFORT=bogus");
    EXPECT_NE(bad_effort.code, 0);
    EXPECT_THAT(bad_effort.err, HasSubstr("bogus"));
    // This count has to come before the next run, which does send a request.
    EXPECT_EQ(sent(), 0u);
    plan(step_answer("later"));
    EXPECT_EQ(run("'x^2' --candidate '2*x' --effort quick", "TESSARIN_EFFORT=bogus").code, 0);
}

TEST_F(CheckStepCommand, WithoutTheLocalCheckTheServicesDiagnosticsShowAgainstTheCandidate) {
    // The span lies past the end of the candidate (it points into the query).
    plan(tessarin_e2e::unclosed_bracket_answer(9, 400));
    // In the test above, the candidate `2*(x` is stopped locally, also with exit 2. Only the
    // request count tells the service's refusal from the local one. The open bracket in the query
    // stands at offset 9, while the candidate has just four characters.
    const Result r = run("--no-check 'integrate(x*exp(x), x' --candidate '2*(x'");
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_EQ(sent(), 1u);
    EXPECT_THAT(r.err, testing::StartsWith("error: syntax_error: unclosed `(`\n"));
    EXPECT_THAT(r.err, HasSubstr("2*(x"));
    EXPECT_THAT(r.err, Not(HasSubstr("integrate(x*exp(x), x")));
}

TEST_F(CheckStepCommand, TheVerdictGivesTheExitCode) {
    struct Case {
        std::string verdict;
        int code;
        std::string first_line;
    };
    // Three verdicts exit 0 and the others 14. `pondering` stands for a verdict the program does
    // not know: it gets the same sentence and code as `unmatched`, so a new word from the service
    // does not count as success.
    const std::vector<Case> cases = {
        {"current", 0, "That is the line you are on. Write the step after it."},
        {"later", 0, "Yes, that is a line of the derivation: step 2."},
        {"equivalent", 0,
         "Correct, though the derivation does not write it that way. It equals the line after step 2."},
        {"unmatched", 14, "That is not one of the lines of this derivation."},
        {"different", 14, "That is not equal to the line you are on, so it is not a step of this derivation."},
        {"undecided", 14, "The engine could not tell whether that equals a line of the derivation."},
        {"pondering", 14, "That is not one of the lines of this derivation."},
    };
    for (const Case& c : cases) {
        plan(step_answer(c.verdict));
        const Result r = run(std::string(kProblem) + " --candidate 'x*exp(x)'");
        EXPECT_EQ(r.code, c.code) << c.verdict << r.err;
        EXPECT_THAT(r.out, testing::StartsWith(c.first_line)) << c.verdict;
        // Exit 14 is a verdict, not a failed run, so stderr stays empty for it as well.
        EXPECT_EQ(r.err, "") << c.verdict;
    }

    // The matched line and the method as the service sent them, cleaned.
    json body = step_answer("later");
    body["method"] = "integrate.parts";
    // The escape byte must not reach the terminal, where `ESC[2J` would clear the screen. Only
    // that byte is dropped, so the expected line ends in a harmless-looking `[2J`.
    body["matched"] = {{"input", "x*exp(x)\x1b[2J"}, {"tex", "x e^{x}"}};
    plan(body);
    const Result r = run(std::string(kProblem) + " --candidate 'x*exp(x)' --tex");
    EXPECT_EQ(r.code, 0) << r.err;
    // The service sent only the id `integrate.parts`, so the title before it is added by the
    // program.
    EXPECT_EQ(r.out,
              "Yes, that is a line of the derivation: step 2.\nmethod: Integration by parts (integrate.parts)\n"
              "line: x*exp(x)[2J\ntex: line: x e^{x}\nresult: later\ncost: 1 credit (balance 41)\n");
}

TEST_F(CheckStepCommand, JsonPrintsTheAnswerAsItCameWithoutTheNotice) {
    // `zeta` and `future` are members the program has no use for, and `step` is absent. Comparing
    // the output with this same string shows that order, unknown members and the null all survive.
    const std::string body =
        R"({"zeta":1,"id":"sc_1","result":"different","usage":{"credits":1,"notice":{"kind":"renewal_failed",)"
        R"("url":"https://pay.example/x"}},"future":{"b":[1,2],"a":null}})";
    plan(Answer::json(200, body));
    Result r = run(std::string("--json ") + kProblem + " --candidate 'x*exp(x)'");
    EXPECT_EQ(r.code, 14) << r.err;
    EXPECT_EQ(r.out, body + "\n");
    // In JSON mode the notice is already inside the document on stdout, so it is not told again on
    // stderr.
    EXPECT_EQ(r.err, "");

    // As text, the same answer's notice goes to stderr.
    plan(Answer::json(200, body));
    r = run(std::string(kProblem) + " --candidate 'x*exp(x)'");
    EXPECT_EQ(r.code, 14) << r.err;
    EXPECT_THAT(r.out, testing::StartsWith("That is not equal to the line you are on"));
    EXPECT_THAT(r.err, HasSubstr("pay.example"));
}

TEST_F(CheckStepCommand, AnAnswerOfAnotherShapeIsABadResponse) {
    struct Case {
        Answer answer;
        std::string error;
        std::string hint;
    };
    const std::vector<Case> cases = {
        {Answer::json(200, R"({"id":"sc_1","result":"later"})"),
         "error: unexpected response from /v1/steps/check: missing field `usage`\n",
         "hint: this CLI may be older than the API; try `tessarin update`\n"},
        {Answer::json(200, R"(["sc_1","later"])"), "error: unexpected response from /v1/steps/check: invalid length",
         "hint: this CLI may be older than the API"},
        {[] {
             // The answer is built in a lambda called on the spot, because the content type has to
             // be changed after `Answer::json` has made it.
             Answer page = Answer::json(200, "<html><body>sign in</body></html>");
             page.content_type = "text/html";
             return page;
         }(),
         "error: unexpected response from /v1/steps/check: ", "hint: the answer is not JSON"},
    };
    for (const Case& c : cases) {
        plan(c.answer);
        const Result r = run(std::string(kProblem) + " --candidate 'x*exp(x)'");
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_THAT(r.err, testing::StartsWith(c.error));
        EXPECT_THAT(r.err, HasSubstr(c.hint));
        EXPECT_EQ(r.out, "");
    }

    // A page that calls itself HTML but holds an answer is read.
    Answer labelled = Answer::json(200, step_answer("later").dump());
    // The body decides, not the label: valid JSON is accepted under an HTML content type.
    labelled.content_type = "text/html";
    plan(labelled);
    EXPECT_EQ(run(std::string(kProblem) + " --candidate 'x*exp(x)'").code, 0);
}

TEST_F(CheckStepCommand, AGatewayErrorIsNotRepeatedAndARateLimitIsWaitedOut) {
    plan(Answer::error(503, "overloaded", "busy"));
    Result r = run(std::string(kProblem) + " --candidate 'x*exp(x)'");
    EXPECT_EQ(r.code, 5) << r.err;
    EXPECT_THAT(r.err, HasSubstr("busy"));
    EXPECT_EQ(sent(), 1u);

    // The reset puts the request count back to zero, so the 2 expected below covers the second run
    // alone.
    service.reset();
    Answer limited = Answer::error(429, "rate_limited", "slow down");
    // A wait of zero seconds keeps the test fast while still taking the retry path.
    limited.headers.emplace_back("retry-after", "0");
    plan(limited);
    plan(step_answer("later"));
    r = run(std::string(kProblem) + " --candidate 'x*exp(x)'");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(sent(), 2u);
}

}  // namespace
