// What the built binary says of answers that are not what it asked for: a
// compressed error page, a huge value of the wrong shape, a connection that
// closes under the request; and the account page with a caller block.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "tests/e2e/e2e_util.hpp"
#include "tests/e2e/service_run.hpp"
#include "tests/fake_service/service.hpp"

namespace {

using json = nlohmann::ordered_json;
using tessarin::fake::Answer;
using tessarin_e2e::Result;
using testing::HasSubstr;
using testing::Not;

class OddAnswers : public testing::Test {
protected:
    Result run(const std::string& args) {
        return tessarin_e2e::run_with_service(box, service.base_url(), args,
                                              "TESSARIN_API_KEY=tsk_live_0123456789abcdef");
    }

    tessarin::fake::FakeService service;
    tessarin_e2e::Sandbox box;
};

// The client asks for no encoding; a body in one is told by its size and
// encoding, never printed as a line of replacement marks.
TEST_F(OddAnswers, AnErrorBodyThatIsNotTextIsDescribed) {
    const std::string gzip("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xf3\x48\xcd\xc9\xc9\x07\x00\x82\x89\xd1\xf7", 21);
    Answer compressed = Answer::json(502, gzip);
    compressed.content_type = "text/html";
    compressed.headers = {{"content-encoding", "gzip"}};
    Answer binary = Answer::json(500, std::string("\xff\xfe\x00\x01", 4));
    binary.content_type = "application/octet-stream";
    struct Case {
        const char* name;
        Answer answer;
        std::string line;
    };
    const Case cases[] = {
        {"compressed", compressed,
         "error: upstream_unavailable: HTTP 502 Bad Gateway: a body of 21 bytes in the content encoding `gzip`, not "
         "text (not from the Tessarin API: a proxy answered)\n"},
        {"not UTF-8", binary,
         "error: internal: HTTP 500 Internal Server Error: a body of 4 bytes that is not text (not from the Tessarin "
         "API: a proxy answered)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.plan("GET", "/v1/me", c.answer);
        service.plan("GET", "/v1/me", c.answer);
        service.plan("GET", "/v1/me", c.answer);
        const Result r = run("whoami");
        EXPECT_NE(r.code, 0);
        EXPECT_TRUE(r.err.starts_with(c.line)) << r.err;
        EXPECT_THAT(r.err, Not(HasSubstr("\xef\xbf\xbd"))) << r.err;
    }
}

// A value of the wrong shape is quoted in part, and the error says so.
TEST_F(OddAnswers, AHugeValueOfTheWrongShapeIsQuotedInPart) {
    json body = json::parse(tessarin_e2e::slurp(tessarin::fake::FakeService::default_fixtures() / "me.json"));
    body["email_verified"] = std::string(1'000'000, 'v');
    service.plan("GET", "/v1/me", Answer::json(200, body.dump()));
    const Result r = run("whoami");
    EXPECT_EQ(r.code, 1) << r.err.substr(0, 500);
    EXPECT_LT(r.err.size(), 1500u) << r.err.substr(0, 500);
    EXPECT_THAT(r.err, HasSubstr("invalid type: string \"" + std::string(200, 'v') +
                                 "\u2026\" (the first 200 of 1000000 characters), expected a boolean"))
        << r.err.substr(0, 500);
}

// A connection that closes under a query is told in the client's words, with
// the hint that the query may have gone out and been charged.
TEST_F(OddAnswers, AConnectionClosedUnderAQueryMayHaveSentIt) {
    Answer reset;
    reset.delivery = Answer::Delivery::reset;
    service.plan("POST", "/v1/query", reset);
    const Result r = run("--no-check 'integrate(x, x)'");
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.err, "error: cannot reach " + service.base_url() +
                         ": the connection closed before an answer came\n"
                         "hint: the request may have been sent; the query may still be running or charged: check "
                         "`tessarin usage` before repeating it\n");
    EXPECT_EQ(service.count("POST", "/v1/query"), 1u);
}

// The caller block is told once, in the command's own lines.
TEST_F(OddAnswers, WhoamiTellsTheCallersFactsOnce) {
    json me = json::parse(tessarin_e2e::slurp(tessarin::fake::FakeService::default_fixtures() / "me.json"));
    me["caller"] = {
        {"surface", "cli"}, {"effort", "standard"}, {"max_credits", 300}, {"today", {{"spent", 12.5}, {"limit", 100}}}};
    service.plan("GET", "/v1/me", Answer::json(200, me.dump()));
    const Result r = run("whoami");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "email: someone@example.com (verified)\n"
              "plan: free\n"
              "balance: interactive 100, api 100\n"
              "sources: subscription 0, free 100, prepaid 0\n"
              "allowed: ask yes, mcp yes, cli queries yes, api keys no\n"
              "limits interactive: effort standard, 1 req/s, 2 slots, at most 300 credits a question\n"
              "limits api: effort standard, 1 req/s, 2 slots, at most 300 credits a question (tier 0)\n"
              "credential: API key from TESSARIN_API_KEY, spends the api balance\n"
              "this credential: cli, effort up to standard, at most 300 credits a query\n"
              "spent today: 12.5 of 100 credits\n");
}

}  // namespace
