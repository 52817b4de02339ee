// The batch command end to end: the built binary reads a file or stdin and
// sends its queries to the local test service one after the other.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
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

// 16 * 2^20 = 16777216 bytes. The tests below treat this size as accepted and one byte more as
// refused.
constexpr std::size_t kSixteenMiB = std::size_t{16} << 20;

/// A compact answer body whose members are not in the client's own order.
std::string batch_answer(std::string_view status, std::string_view id) {
    // `status` stands before `id`, `b` before `a`, and `extra` is an added member. An answer that
    // was parsed and written again in another order or with other spacing would no longer match
    // these bytes.
    return R"({"status":")" + std::string(status) + R"(","id":")" + std::string(id) +
           R"(","extra":[1,{"b":2,"a":1}],"result":{"input":"x"},"effort":{"level":"standard","cut":false},)"
           R"("usage":{"credits":3}})";
}

/// The lines of an output, each without its line feed.
std::vector<std::string> output_lines(const std::string& out) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A blank line counts as an empty entry, so stray line feeds show up in the number of lines.
    // `"a\n\nb"` gives `a`, an empty string and `b`.
    for (std::size_t feed; (feed = out.find('\n', start)) != std::string::npos; start = feed + 1) {
        lines.push_back(out.substr(start, feed - start));
    }
    // Keeps a last line that was not closed; empty output gives no lines at all.
    if (start < out.size()) lines.push_back(out.substr(start));
    return lines;
}

// Answers planned for /v1/query are served in the order they were planned, one per request. A
// query that is refused locally uses up none of them.
class BatchCommand : public testing::Test {
protected:
    /// Runs `tessarin batch ARGS` with a key; `input` is stdin.
    Result batch(const std::string& args, const std::optional<std::string>& input = {}, const std::string& env = "") {
        return tessarin_e2e::run_with_service(box, service.base_url(), "batch " + args,
                                              std::string("TESSARIN_API_KEY=") + test_support::kTestKey + " " + env,
                                              input);
    }
    /// Writes `text` to a file of the sandbox; its path, quoted for the shell.
    std::string file(const std::string& text, const std::string& name = "queries.txt") {
        const auto path = box.root / name;
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the binary starts. A second call with the same name replaces the earlier file.
        std::ofstream(path, std::ios::binary) << text;
        return "'" + path.string() + "'";
    }
    void plan(Answer answer) { service.plan("POST", "/v1/query", std::move(answer)); }
    void plan_status(std::string_view status, std::string_view id = "q") {
        plan(Answer::json(200, batch_answer(status, id)));
    }
    std::vector<std::string> sent_queries() const {
        std::vector<std::string> queries;
        for (const auto& request : service.requests()) {
            // Other targets are skipped. The bodies are taken in order of arrival, so comparing
            // the list checks the order of sending too.
            if (request.target == "/v1/query") queries.push_back(json::parse(request.body).at("query"));
        }
        return queries;
    }

    tessarin::fake::FakeService service;
    Sandbox box;
};

TEST_F(BatchCommand, WritesEachAnswerAsItCameInInputOrderPlainOrAnnotated) {
    const std::string input = "# sums\n\n  integrate(x, x)  \n[1, 2]\n{\"query\":\"x^2\",\"steps\":true}\n";
    for (const bool annotate : {false, true}) {
        service.reset();
        plan_status("solved", "a");
        plan_status("solved", "b");
        plan_status("solved", "c");
        const auto r = batch(std::string(annotate ? "--annotate " : "") + file(input));
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        std::string expected;
        const std::vector<std::pair<int, std::string>> sent{{3, "integrate(x, x)"}, {4, "[1, 2]"}, {5, "x^2"}};
        for (std::size_t i = 0; i < sent.size(); ++i) {
            // Index 0 gives the id `a`, 1 gives `b` and 2 gives `c`, matching the answers planned
            // above.
            const std::string body = batch_answer("solved", std::string(1, static_cast<char>('a' + i)));
            if (!annotate) {
                expected += body + "\n";
                continue;
            }
            // The annotated form wraps the answer's bytes unchanged, for example
            // `{"line":3,"query":"integrate(x, x)","result":...}`. For a JSON line, `query` holds
            // the query alone and not the whole request.
            expected += "{\"line\":" + std::to_string(sent[i].first) + ",\"query\":\"" + sent[i].second +
                        "\",\"result\":" + body + "}\n";
        }
        EXPECT_EQ(r.out, expected);
        EXPECT_EQ(sent_queries(), (std::vector<std::string>{"integrate(x, x)", "[1, 2]", "x^2"}));
        ASSERT_EQ(service.requests().size(), 3u);
        // The other members of a JSON line travel with its query.
        EXPECT_EQ(service.requests()[2].body, R"({"query":"x^2","steps":true})");
    }
}

TEST_F(BatchCommand, ABadJsonLineEndsTheRunBeforeAnythingIsSent) {
    const std::string names =
        ", expected one of `query`, `effort`, `steps`, `format`, `improve`, `alternatives`, `allow_unknown`";
    const std::string forms = "quick, standard, deep, exhaustive or a whole number of credits";
    struct Case {
        std::string line;
        std::string error;
    };
    // Columns point at the last byte of the offending token and are counted after the line's
    // leading blanks are dropped. In the first case `"foo"` fills columns 14 to 18. In the second,
    // the repeated `"query"` ends at 20 and not at 22, despite two blanks in front.
    const std::vector<Case> cases{
        {R"({"query":"x","foo":1})", "unknown field `foo`" + names + " at line 1 column 18"},
        {R"(  {"query":"x","query":"y"})", "duplicate field `query` at line 1 column 20"},
        {R"({"query":"x"} more)", "trailing characters at line 1 column 15"},
        {R"({1, 2})", "key must be a string at line 1 column 2"},
        {R"({"query":"x","effort":"Deep"})", "unknown effort: expected " + forms + " at line 1 column 28"},
        {R"({"query":"x","effort":5000000000})", "effort is at most 4294967295 credits at line 1 column 32"},
        {R"({"query":"x","effort":5.0})", "effort must be a whole number of credits at line 1 column 25"},
        {R"({"query":"x","effort":-5})", "effort cannot be a negative number of credits at line 1 column 24"},
        // Columns count bytes: "é" takes two.
        {R"({"query":"é","steps":null})", "invalid type: null, expected a boolean at line 1 column 26"},
    };
    for (const Case& c : cases) {
        const auto r = batch(file("x^2\n\n" + c.line + "\n"));
        EXPECT_EQ(r.code, 2) << c.line;
        EXPECT_EQ(r.out, "") << c.line;
        EXPECT_EQ(r.err, "error: line 3: invalid query request: " + c.error + "\n") << c.line;
    }
    // Nothing is reset between cases, so this holds for the whole table: the input is checked to
    // its end before the first query goes out.
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(BatchCommand, AnInputWithoutQueriesIsRefused) {
    // An empty file and one with just blanks and comments are treated alike; a comment may be
    // indented, also by a tab.
    for (const std::string input : {"", "\n  \n# nothing\n\t# still nothing\n"}) {
        const auto r = batch(file(input));
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "error: the batch has no queries\n");
    }
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(BatchCommand, ADashOrNoFileReadsStdin) {
    // The empty string stands for no file argument at all.
    for (const std::string args : {"-", ""}) {
        service.reset();
        const auto r = batch(args, std::string("x^2\n\nx^3\n"));
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(sent_queries(), (std::vector<std::string>{"x^2", "x^3"})) << args;
    }
}

TEST_F(BatchCommand, FailuresBecomeLinesAndTheFirstNonZeroCodeIsTheExitStatus) {
    // A local syntax error is sent nowhere; the cut answer's 10 stays the
    // status although a later query fails with 5.
    plan_status("cut", "a");
    plan(Answer::error(503, "overloaded", "busy"));
    plan_status("solved", "c");
    // `sin(x` lacks its closing parenthesis and fails before sending, so the three plans go to
    // `x^2`, `x^3` and `x^4`.
    const auto r = batch(file("sin(x\nx^2\nx^3\nx^4\n"));
    // The codes in input order are 2, 10, 5 and 0, and the first that is not 0 wins.
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_EQ(sent_queries(), (std::vector<std::string>{"x^2", "x^3", "x^4"}));
    const auto lines = output_lines(r.out);
    // Four lines for four queries: a failed one still has its line, so line n of the output
    // belongs to the n-th query.
    ASSERT_EQ(lines.size(), 4u) << r.out;
    EXPECT_EQ(json::parse(lines[0])["error"]["code"], "syntax_error");
    EXPECT_TRUE(json::parse(lines[0])["error"]["details"].contains("diagnostics"));
    EXPECT_EQ(lines[1], batch_answer("cut", "a"));
    EXPECT_EQ(lines[2], R"({"error":{"code":"overloaded","message":"busy"}})");
    EXPECT_EQ(lines[3], batch_answer("solved", "c"));

    service.reset();
    plan_status("cut", "a");
    plan(Answer::error(503, "overloaded", "busy"));
    // Without the local error the codes are 10, 5 and 0. The three requests checked next also show
    // that the 503 was not retried.
    EXPECT_EQ(batch(file("x^2\nx^3\nx^4\n")).code, 10);
    EXPECT_EQ(sent_queries().size(), 3u);
}

TEST_F(BatchCommand, StopsAtTheFirstFailureWithFailFastAndAlwaysOnRefusedCredentialsOrAnOldClient) {
    plan_status("solved", "a");
    plan_status("cut", "b");
    // A `cut` answer counts as a failure here, so `x^3` is not sent.
    auto r = batch("--fail-fast " + file("x^1\nx^2\nx^3\n"));
    EXPECT_EQ(r.code, 10);
    EXPECT_EQ(sent_queries(), (std::vector<std::string>{"x^1", "x^2"}));

    struct Case {
        Answer answer;
        int code;
    };
    // An answer of 426 with the oldest client version accepted; it ends the run with 6.
    auto old = Answer::error(426, "upgrade_required", "old");
    old.headers.emplace_back("x-tessarin-min-cli", "99.0.0");
    for (Case& c : std::vector<Case>{
             {Answer::error(401, "unauthenticated", "who"), 3}, {Answer::error(403, "forbidden", "no"), 3}, {old, 6}}) {
        service.reset();
        plan_status("solved", "a");
        plan(c.answer);
        // No `--fail-fast` this time: these refusals end the run by themselves. The third query
        // stays unsent, and the refused one still gets its output line.
        r = batch(file("x^1\nx^2\nx^3\n"));
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_EQ(sent_queries().size(), 2u) << c.code;
        EXPECT_EQ(output_lines(r.out).size(), 2u) << r.out;
    }
}

TEST_F(BatchCommand, ARateLimitStopsTheRunAndTellsWhereToResume) {
    // Entries on lines 3, 4, 7, 9 and 10; the third is refused.
    const std::string queries = file("#\n\nx^1\nx^2\n\n#\nx^3\n\nx^4\nx^5\n");
    // The service asks for 30 seconds, and `--wait 0` below allows none, so the run stops at once.
    auto limited = Answer::error(429, "rate_limited", "slow down");
    limited.headers.emplace_back("retry-after", "30");
    for (const bool quiet : {false, true}) {
        service.reset();
        plan_status("solved", "a");
        plan_status("solved", "b");
        plan(limited);
        const auto r = batch(std::string(quiet ? "--quiet " : "") + "--wait 0 " + queries);
        EXPECT_EQ(r.code, 5);
        EXPECT_EQ(sent_queries(), (std::vector<std::string>{"x^1", "x^2", "x^3"}));
        const auto lines = output_lines(r.out);
        ASSERT_EQ(lines.size(), 3u) << r.out;
        EXPECT_EQ(json::parse(lines[2])["error"]["code"], "rate_limited");
        EXPECT_EQ(r.err, quiet ? ""
                               : "stopped at line 7: rate limited; 3 queries were not sent (raise --wait to wait "
                                 "the limit out, or resume from line 7)\n");
    }

    // One query left unsent is told in the singular; none left, nothing is told.
    service.reset();
    plan(Answer::error(429, "concurrency_limited", "one at a time"));
    // The refused query is the last of the batch, so there is no note, but it keeps its output
    // line and the exit code 5.
    auto r = batch("--wait 0 " + file("x^1\n"));
    EXPECT_EQ(r.code, 5);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(output_lines(r.out).size(), 1u);
}

TEST_F(BatchCommand, TheWholeRunStartsOnlyWithACredential) {
    // Calls the helper directly because `batch` puts a key in the environment.
    const auto r = tessarin_e2e::run_with_service(box, service.base_url(), "batch " + file("x^2\n"));
    EXPECT_EQ(r.code, 3);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, HasSubstr("error: "));
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(BatchCommand, FilesUpToSixteenMiBAreReadAndALargerOneIsRefusedWhereverItsCutFalls) {
    // One real query, then the start of a comment that the filler extends, so a file that is
    // accepted sends exactly one query.
    const std::string head = "x^2\n#";
    const std::string accent = "\xc3\xa9";
    struct Case {
        std::string name;
        std::string text;
        int code;
    };
    // In the last case the two-byte character begins at byte 16777216 and ends one past the limit.
    // Cutting the input at the limit would leave half a character, yet the error must be about the
    // size and not about UTF-8.
    const std::vector<Case> cases{
        {"exactly 16 MiB", head + std::string(kSixteenMiB - head.size(), 'a'), 0},
        {"exactly 16 MiB ending in a character", head + std::string(kSixteenMiB - head.size() - 2, 'a') + accent, 0},
        {"one byte more", head + std::string(kSixteenMiB + 1 - head.size(), 'a'), 2},
        {"one byte more inside a character", head + std::string(kSixteenMiB - 1 - head.size(), 'a') + accent, 2},
    };
    for (const Case& c : cases) {
        // The comparison adds 1 for the refused cases, which checks the arithmetic of the table
        // before the binary is run.
        ASSERT_EQ(c.text.size(), kSixteenMiB + (c.code == 2)) << c.name;
        service.reset();
        const auto r = batch(file(c.text, "big.txt"));
        EXPECT_EQ(r.code, c.code) << c.name << ": " << r.err;
        if (c.code == 2) {
            EXPECT_EQ(r.err, "error: the input is larger than 16 MiB\n") << c.name;
            EXPECT_TRUE(service.requests().empty()) << c.name;
        } else {
            EXPECT_EQ(sent_queries(), std::vector<std::string>{"x^2"}) << c.name;
        }
    }
}

TEST_F(BatchCommand, AFileThatCannotBeReadOrIsNotUtf8IsAReadError) {
    const std::string missing = (box.root / "missing.txt").string();
    auto r = batch("'" + missing + "'");
    // Input that cannot be read gives 1, unlike the 2 for input that was read but refused.
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "error: cannot read " + missing + ": No such file or directory\n");

    // The byte FF occurs nowhere in valid UTF-8. The good query on the first line is not sent
    // either.
    const std::string bad = file("x^2\n\xff\n", "bad.txt");
    r = batch(bad);
    EXPECT_EQ(r.code, 1);
    // `bad` is quoted for the shell; dropping its first and last character gives the path as the
    // message shows it.
    EXPECT_EQ(r.err, "error: cannot read " + bad.substr(1, bad.size() - 2) + ": stream did not contain valid UTF-8\n");
    EXPECT_TRUE(service.requests().empty());
}

}  // namespace
