// The credential never reaches an output whole: the built binary against the
// local test service, which echoes a planted key in every text it can, in
// error documents, pages and successful answers. Every run is searched, on
// stdout and stderr, in text and JSON output and with logging at its most
// verbose, for any piece of 8 characters of the key beyond the 8 its mask
// shows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/e2e/e2e_util.hpp"
#include "tests/fake_service/service.hpp"

namespace {

using json = nlohmann::ordered_json;
using tessarin::fake::Answer;
using tessarin_e2e::Result;
using tessarin_e2e::Sandbox;
using testing::HasSubstr;
using testing::IsEmpty;

// Recognisable, and long enough that a piece of it cannot occur by chance.
const std::string kKey = "tsk_live_PLANTEDsecretQx7Zr2Kp9Wm4Tn6Yb3Vc8Hd5";
const std::string kMask = "tsk_live\u2026";

/// The key with a character a terminal would act on inside it, as a JSON
/// string escape, after its `at`-th character.
std::string split_key(std::size_t at, std::string_view escape) {
    return kKey.substr(0, at) + std::string(escape) + kKey.substr(at);
}

/// The pieces of 8 characters of the key that `text` holds, beyond its first
/// 8 (which its mask shows by design).
std::vector<std::string> leaks(const std::string& text) {
    std::vector<std::string> found;
    for (std::size_t at = 1; at + 8 <= kKey.size(); ++at) {
        if (text.find(kKey.substr(at, 8)) != std::string::npos) found.push_back(kKey.substr(at, 8));
    }
    return found;
}

/// One way to run a query: its options and environment.
struct Mode {
    std::string name;
    std::string args;
    std::string env;
};

const std::vector<Mode>& modes() {
    static const std::vector<Mode> all = {
        {"text", "", ""},
        {"json", "--json", ""},
        {"verbose", "-v", ""},
        {"most verbose log", "-v", "TESSARIN_LOG=trace"},
        {"json with the most verbose log", "-v --json", "TESSARIN_LOG=trace"},
    };
    return all;
}

class Secrets : public testing::Test {
protected:
    Result run(const std::string& args, const std::string& env) {
        const auto out = box.root / "out", err = box.root / "err";
        const std::string cmd = "env -i PATH=\"$PATH\" HOME='" + box.root.string() + "' TESSARIN_CONFIG_DIR='" +
                                box.config.string() + "' TESSARIN_API_URL=" + service.base_url() +
                                " TESSARIN_ALLOW_HTTP=1 TESSARIN_API_KEY=" + kKey + " " + env + " '" + TESSARIN_BIN +
                                "' " + args + " </dev/null >'" + out.string() + "' 2>'" + err.string() + "'";
        const int status = std::system(cmd.c_str());
        Result r;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = tessarin_e2e::slurp(out);
        r.err = tessarin_e2e::slurp(err);
        return r;
    }

    /// Runs the query once in every mode, each time against `answer`, and
    /// checks that no output holds a piece of the key. Returns the runs.
    std::vector<Result> expect_no_leak(const std::string& what, const Answer& answer,
                                       const std::string& path = "/v1/query") {
        std::vector<Result> runs;
        for (const Mode& mode : modes()) {
            SCOPED_TRACE(what + ", " + mode.name);
            service.reset();
            service.plan(path == "/v1/query" ? "POST" : "GET", path, answer);
            Result r = run(mode.args + " 'integrate(x, x)'", mode.env);
            EXPECT_EQ(service.count("POST", "/v1/query"), 1u) << r.err;
            EXPECT_THAT(leaks(r.out), IsEmpty()) << "stdout: " << r.out;
            EXPECT_THAT(leaks(r.err), IsEmpty()) << "stderr: " << r.err;
            runs.push_back(std::move(r));
        }
        return runs;
    }

    tessarin::fake::FakeService service;
    Sandbox box;
};

Answer page(int status, std::string content_type, std::string body) {
    Answer answer;
    answer.status = status;
    answer.content_type = std::move(content_type);
    answer.body = std::move(body);
    return answer;
}

TEST_F(Secrets, TheRequestCarriesTheKeyItIsLookedFor) {
    // The search is worth something only if the key went out whole.
    const Result r = run("'integrate(x, x)'", "");
    EXPECT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(service.count("POST", "/v1/query"), 1u);
    EXPECT_EQ(service.requests().back().header("authorization"), "Bearer " + kKey);
    EXPECT_THAT(leaks(kKey), testing::SizeIs(kKey.size() - 8));
}

TEST_F(Secrets, AProxyPageCutThroughTheKeyShowsOnlyItsMask) {
    // The page text is cut at 120 characters: the key starts before the cut
    // and ends after it, wherever the cut falls in it.
    // (The unit tests of the API client sweep every place of the cut.)
    for (std::size_t before : {91u, 112u}) {
        const std::string words = std::string(before, 'p') + kKey + " and more words after the key";
        expect_no_leak("title, " + std::to_string(before) + " before",
                       page(502, "text/html", "<html><title>" + words + "</title><body>x</body></html>"));
        expect_no_leak("whole page, " + std::to_string(before) + " before",
                       page(503, "text/html", "<html><body><p>" + words + "</p></body></html>"));
        expect_no_leak("JSON of another shape, " + std::to_string(before) + " before",
                       Answer::json(404, json({{"detail", words}}).dump()));
    }
    expect_no_leak(
        "plain text split by controls",
        page(500, "text/plain", std::string(91, 'p') + kKey.substr(0, 20) + "\x1b\x07" + kKey.substr(20) + " end"));
    // The mask itself is shown: the key was recognised, not merely cut off.
    const auto runs =
        expect_no_leak("page", page(502, "text/html", "<title>" + std::string(91, 'p') + kKey + "</title>"));
    EXPECT_THAT(runs.front().err, HasSubstr(std::string(91, 'p') + kMask)) << runs.front().err;
}

TEST_F(Secrets, AServiceErrorSplittingTheKeyByControlsShowsOnlyItsMask) {
    const std::string body = R"({"error":{"code":"invalid_request","message":"the key )" + split_key(12, "\\u001b") +
                             R"( is bad",)"
                             R"("hint":"drop )" +
                             split_key(20, "\\u0007") +
                             R"(",)"
                             R"("details":{"echo":")" +
                             split_key(25, "\\u009b") + R"(","list":[")" + split_key(30, "\\u202e") + R"("],")" +
                             split_key(9, "\\u0000") + R"(":")" + kKey + R"("}}})";
    const auto runs = expect_no_leak("service error", Answer::json(400, body));
    EXPECT_THAT(runs.front().err, HasSubstr("the key " + kMask + " is bad")) << runs.front().err;
    // The JSON error document: message, hint and every text of the details.
    const json document = json::parse(runs.at(1).out);
    EXPECT_EQ(document["error"]["message"], "the key " + kMask + " is bad");
    EXPECT_EQ(document["error"]["hint"], "drop " + kMask);
    EXPECT_EQ(document["error"]["details"], json({{"echo", kMask}, {"list", {kMask}}, {kMask, kMask}}));
}

TEST_F(Secrets, ARejectedKeyEchoedInTheErrorShowsOnlyItsMask) {
    const std::string body = R"({"error":{"code":"unauthenticated","message":"unknown key )" + kKey +
                             R"(","hint":"the key )" + split_key(15, "\\u001b") + R"( was revoked"}})";
    const auto runs = expect_no_leak("401", Answer::json(401, body));
    EXPECT_EQ(runs.front().code, 3);
    // The service's hint moved into the details.
    EXPECT_EQ(json::parse(runs.at(1).out)["error"]["details"]["server_hint"], "the key " + kMask + " was revoked");
}

TEST_F(Secrets, ARedirectToAPathHoldingTheKeyShowsOnlyItsMask) {
    Answer answer = page(302, "", "");
    answer.headers.emplace_back("location", "https://sso.example.test/login/" + kKey + "/start?key=" + kKey);
    const auto runs = expect_no_leak("redirect", answer);
    EXPECT_THAT(runs.front().err, HasSubstr("/login/" + kMask + "/start")) << runs.front().err;
}

TEST_F(Secrets, ASuccessfulAnswerEchoingTheKeyShowsOnlyItsMask) {
    // Everywhere a solved answer shows the service's words: the result and
    // its TeX, the engine's messages, a member this client does not know (in
    // JSON), the notice's link; whole and split by controls.
    json body = {
        {"id", "q_" + kKey},
        {"status", "solved"},
        {"result", {{"input", "x^2/2 + " + kKey}, {"tex", "\\frac{x^2}{2} " + split_key(10, "\x1b")}}},
        {"methods", json::array({{{"id", "integrate.power " + kKey}}})},
        {"effort", {{"level", "standard"}, {"cut", false}}},
        {"messages", json::array({{{"head", "note " + kKey}, {"text", "seen " + split_key(17, "\xc2\x9b")}}})},
        {"echo", {{kKey, kKey}}},
        {"usage",
         {{"credits", 3}, {"notice", {{"kind", "renewal_failed"}, {"url", "https://pay.example/?k=" + kKey}}}}}};
    auto runs = expect_no_leak("solved", Answer::json(200, body.dump()));
    EXPECT_EQ(runs.front().code, 0) << runs.front().err;
    EXPECT_THAT(runs.front().out, HasSubstr("x^2/2 + " + kMask)) << runs.front().out;
    EXPECT_THAT(runs.front().err, HasSubstr("https://pay.example/?k=" + kMask)) << runs.front().err;
    // The JSON is the service's but for the key.
    json shown = json::parse(runs.at(1).out);
    EXPECT_EQ(shown["result"]["input"], "x^2/2 + " + kMask);
    EXPECT_EQ(shown["echo"], json({{kMask, kMask}}));
    EXPECT_EQ(shown["usage"]["notice"]["url"], "https://pay.example/?k=" + kMask);

    // An engine error and the steps of a derivation.
    body["status"] = "error";
    body["error"] = {{"kind", "domain"}, {"message", "cannot use " + kKey}};
    body["steps"] = {{"verified", true},
                     {"items", json::array({{{"id", 1},
                                             {"parent", 0},
                                             {"rule", "integrate.power"},
                                             {"on", {{"input", "x " + kKey}}},
                                             {"to", {{"input", "x^2/2 " + split_key(30, "\x07")}}}}})},
                     {"answer", {{"input", "x^2/2 " + kKey}}}};
    runs = expect_no_leak("engine error with steps", Answer::json(200, body.dump()));
    EXPECT_EQ(runs.front().code, 13) << runs.front().err;
}

/// The key with every "_" written as `underscore`.
std::string key_writing_underscore_as(std::string_view underscore) {
    std::string written;
    for (const char c : kKey) written += c == '_' ? std::string(underscore) : std::string(1, c);
    return written;
}

TEST_F(Secrets, AnAnswerEchoingTheKeyWithoutItsPrefixOrEncodedShowsOnlyItsMask) {
    // The part after the public prefix, all but its first character, its
    // last 20, percent-escaped, as character references, and cut in two by
    // a character that shows.
    const json body = {
        {"id", "q_1"},
        {"status", "solved"},
        {"result",
         {{"input", "x^2/2 + " + kKey.substr(9)}, {"tex", "\\frac{x^2}{2} " + key_writing_underscore_as("%5F")}}},
        {"methods", json::array({{{"id", "integrate.power " + kKey.substr(kKey.size() - 20)}}})},
        {"effort", {{"level", "standard"}, {"cut", false}}},
        {"messages",
         json::array({{{"head", "note " + key_writing_underscore_as("&#95;")},
                       {"text", "seen " + kKey.substr(1) + " and " + kKey.substr(0, 36) + "-" + kKey.substr(36)}}})},
        {"usage", {{"credits", 3}}}};
    const auto runs = expect_no_leak("echoed in part or encoded", Answer::json(200, body.dump()));
    EXPECT_EQ(runs.front().code, 0) << runs.front().err;
    EXPECT_THAT(runs.front().out, HasSubstr("x^2/2 + " + kMask)) << runs.front().out;
    const json shown = json::parse(runs.at(1).out);
    EXPECT_EQ(shown["result"]["input"], "x^2/2 + " + kMask);
    EXPECT_EQ(shown["result"]["tex"], "\\frac{x^2}{2} " + kMask);
    EXPECT_EQ(shown["methods"][0]["id"], "integrate.power " + kMask);
    EXPECT_EQ(shown["messages"][0]["head"], "note " + kMask);
    EXPECT_EQ(shown["messages"][0]["text"], "seen " + kMask + " and " + kMask);
}

TEST_F(Secrets, AnAnswerOfAnotherShapeQuotingTheKeyShowsOnlyItsMask) {
    // A 2xx answer that does not read is reported with what it held.
    const json body = {{"id", "q_1"}, {"status", "solved"}, {"result", kKey}, {"usage", {{"credits", 1}}}};
    const auto runs = expect_no_leak("another shape", Answer::json(200, body.dump()));
    EXPECT_EQ(runs.front().code, 1);
    EXPECT_THAT(runs.front().err, HasSubstr(kMask)) << runs.front().err;
}

TEST_F(Secrets, AServiceErrorSplittingTheKeyBySequencesOrBlanksShowsOnlyItsMask) {
    // Split by whole control sequences, by what does not show, and cut short:
    // the cleaning leaves "[0m" where an escape stood, so the key is sought
    // before it.
    const std::vector<std::string> splits = {
        "\\u001b[0m", "\\u001b[38;5;1m", "\\u001b]0;t\\u0007", "\\u001bPq\\u001b\\\\", "\\u009b0m", "\\n", "\\r", "\\t",
        "\\u200b",    "\\u2060"};
    json details = json::object();
    for (std::size_t i = 0; i < splits.size(); ++i) details["echo" + std::to_string(i)] = "";
    std::string body = R"({"error":{"code":"invalid_request","message":"the key )" + split_key(14, splits[0]) +
                       R"( is bad","hint":"key )" + kKey.substr(0, 30) + R"(... was revoked","details":{)";
    for (std::size_t i = 0; i < splits.size(); ++i)
        body += (i ? "," : "") + std::string(R"("echo)") + std::to_string(i) + R"(":")" + split_key(11 + i, splits[i]) +
                R"(")";
    body += "}}}";
    const auto runs = expect_no_leak("service error", Answer::json(400, body));
    EXPECT_THAT(runs.front().err, HasSubstr("the key " + kMask + " is bad")) << runs.front().err;
    EXPECT_THAT(runs.front().err, HasSubstr("key " + kMask + "... was revoked")) << runs.front().err;
    // The JSON holds the mask where the whole split key stood, sequence and all.
    const json document = json::parse(runs.at(1).out);
    EXPECT_EQ(document["error"]["message"], "the key " + kMask + " is bad");
    for (const auto& [name, value] : document["error"]["details"].items()) EXPECT_EQ(value, kMask) << name;
}

TEST_F(Secrets, AProxyPageSplittingTheKeyByTagsOrSequencesShowsOnlyItsMask) {
    const std::string pages[] = {
        "<title>bad key " + kKey.substr(0, 14) + "<b>" + kKey.substr(14) + "</b></title>",
        "<html><body>bad key " + kKey.substr(0, 14) + "\x1b[0m" + kKey.substr(14, 10) + "\x1b]0;t\x07" +
            kKey.substr(24) + "</body></html>",
        "<title>bad key " + kKey.substr(0, 30) + "...</title>",
    };
    for (const std::string& html : pages) {
        const auto runs = expect_no_leak("page", page(502, "text/html", html));
        EXPECT_THAT(runs.front().err, HasSubstr("bad key " + kMask)) << runs.front().err;
    }
}

/// An event of the ask's stream.
std::string event(const json& value) { return "data: " + value.dump() + "\n\n"; }

TEST_F(Secrets, AnAskEchoingTheKeyShowsOnlyItsMask) {
    // The key whole, cut between two deltas, split by a sequence, in a query,
    // its result, a failed query, the notice's link and an error event.
    const std::vector<std::string> events = {
        event({{"type", "text"}, {"delta", "Your key " + kKey + " works. "}}),
        event({{"type", "text"}, {"delta", "Cut: " + kKey.substr(0, 20)}}),
        event({{"type", "text"}, {"delta", kKey.substr(20) + ". Split: " + split_key(14, "\x1b[0m")}}),
        event({{"type", "text"},
               {"delta",
                " and $\\texttt{" + kKey.substr(0, 3) + "\\_" + kKey.substr(4, 4) + "\\_" + kKey.substr(9) + "}$"}}),
        event({{"type", "query"}, {"id", 1}, {"query", "integrate(x, x) + " + kKey}}),
        event({{"type", "answer"},
               {"id", 1},
               {"response",
                {{"id", "q_1"},
                 {"status", "solved"},
                 {"result", {{"input", "x^2/2 + " + kKey}, {"tex", "\\frac{x^2}{2} " + split_key(10, "\x1b[1m")}}},
                 {"effort", {{"level", "standard"}, {"cut", false}}},
                 {"usage", {{"credits", 1}}}}}}),
        event({{"type", "query"}, {"id", 2}, {"query", "b"}}),
        event({{"type", "query_failed"},
               {"id", 2},
               {"error", {{"code", "internal"}, {"message", "cannot use " + split_key(9, "\u200b")}}}}),
        event({{"type", "done"},
               {"primary", 1},
               {"usage",
                {{"credits", 3},
                 {"model_credits", 1},
                 {"engine_credits", 2},
                 {"notice", {{"kind", "renewal_failed"}, {"url", "https://pay.example/?k=" + kKey}}}}}}),
        event({{"type", "error"},
               {"error", {{"code", "overloaded"}, {"message", "busy " + split_key(16, "\x1b]0;t\x07")}}}}),
    };
    const std::vector<std::string> shows = {"", "--show all", "--output rich --show all", "--json"};
    for (const std::string& show : shows) {
        for (const Mode& mode : modes()) {
            for (std::optional<std::size_t> chunk : {std::optional<std::size_t>{}, std::optional<std::size_t>{5}}) {
                SCOPED_TRACE("ask " + show + ", " + mode.name + (chunk ? ", in pieces" : ""));
                service.reset();
                Answer answer;
                answer.content_type = "text/event-stream";
                answer.delivery = Answer::Delivery::events;
                answer.events = events;
                answer.chunk_bytes = chunk;
                service.plan("POST", "/v1/ask", std::move(answer));
                const Result r = run(mode.args + " ask q " + show, mode.env);
                EXPECT_EQ(r.code, 5) << r.err;
                EXPECT_EQ(service.count("POST", "/v1/ask"), 1u);
                EXPECT_THAT(leaks(r.out), IsEmpty()) << "stdout: " << r.out;
                EXPECT_THAT(leaks(r.err), IsEmpty()) << "stderr: " << r.err;
                EXPECT_THAT(r.out + r.err, HasSubstr(kMask));
                if (show.empty() && mode.args.empty()) {
                    EXPECT_THAT(
                        r.out, testing::StartsWith("Your key " + kMask + " works. Cut: " + kMask + ". Split: " + kMask))
                        << r.out;
                }
            }
        }
    }
    // The JSON is the service's but for the key.
    service.reset();
    Answer answer;
    answer.content_type = "text/event-stream";
    answer.delivery = Answer::Delivery::events;
    answer.events = events;
    service.plan("POST", "/v1/ask", std::move(answer));
    // The outcome's document, then the error's.
    const std::string out = run("--json ask q", "").out;
    const json doc = json::parse(out.substr(0, out.find('\n')));
    EXPECT_THAT(doc["text"].get<std::string>(),
                testing::StartsWith("Your key " + kMask + " works. Cut: " + kMask + ". Split: " + kMask));
    EXPECT_EQ(doc["queries"][0]["query"], "integrate(x, x) + " + kMask);
    EXPECT_EQ(doc["queries"][0]["response"]["result"]["input"], "x^2/2 + " + kMask);
    EXPECT_EQ(doc["queries"][1]["error"]["message"], "cannot use " + kMask);
    EXPECT_EQ(doc["usage"]["notice"]["url"], "https://pay.example/?k=" + kMask);
    EXPECT_EQ(doc["error"]["message"], "busy " + kMask);
}

TEST_F(Secrets, AnAskRefusedWithTheKeySplitInItsErrorShowsOnlyItsMask) {
    service.plan("POST", "/v1/ask",
                 Answer::json(401, R"({"error":{"code":"unauthenticated","message":"unknown key )" +
                                       split_key(12, "\\u001b[0m") + R"("}})"));
    const Result r = run("ask q", "");
    EXPECT_EQ(r.code, 3) << r.err;
    EXPECT_THAT(leaks(r.err), IsEmpty()) << r.err;
    EXPECT_THAT(r.err, HasSubstr("unknown key " + kMask)) << r.err;
}

}  // namespace
