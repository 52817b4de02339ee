// The ask command end to end: the built binary against the local test
// service's event streams.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/picture_codec.hpp"
#include "tests/e2e/e2e_util.hpp"
#include "tests/e2e/service_run.hpp"
#include "tests/fake_service/service.hpp"
#include "tests/support/test_key.hpp"

namespace {

using json = nlohmann::ordered_json;
using tessarin::fake::Answer;
using tessarin_e2e::Result;
using testing::HasSubstr;
using testing::Not;

// One event of the stream. `dump()` without an indent writes a single line and escapes line feeds
// inside strings, so the blank line at the end is the sole one and closes the event.
std::string ask_sse(const json& event) { return "data: " + event.dump() + "\n\n"; }

// The numeric `id` ties the answer to the `query` event with the same id, while the response
// carries its own, such as `q_1` for 1. The usage in here is that of the single query, apart from
// the totals in `done`.
json ask_answer(std::uint32_t id, const std::string& input, const std::string& tex) {
    return {{"type", "answer"},
            {"id", id},
            {"response",
             {{"id", "q_" + std::to_string(id)},
              {"status", "solved"},
              {"result", {{"input", input}, {"tex", tex}}},
              {"effort", {{"level", "standard"}, {"cut", false}}},
              {"usage", {{"credits", 1}}}}}};
}

// `primary` names the query whose result is shown first. An empty optional leaves the member out
// instead of writing null.
json ask_done(const json& usage, std::optional<std::uint32_t> primary = 1) {
    json done = {{"type", "done"}};
    if (primary) done["primary"] = *primary;
    done["usage"] = usage;
    return done;
}

// The total is the sum of its parts, 3 = 1 + 2, and is printed as `cost: 3 credits (model 1,
// engine 2)`.
const json kAskUsage = {{"credits", 3}, {"model_credits", 1}, {"engine_credits", 2}};

class AskCommand : public testing::Test {
protected:
    Result run(const std::string& args, const std::string& env = "", const std::optional<std::string>& input = {},
               bool terminal = false) {
        // `env` comes after the default key, so a case can set TESSARIN_API_KEY again and replace
        // it. With `terminal` set, the tests look for phase lines and answer alike in `out`.
        return tessarin_e2e::run_with_service(box, service.base_url(), args,
                                              std::string("TESSARIN_API_KEY=") + test_support::kTestKey + " " + env,
                                              input, terminal);
    }
    // Plans the reply to an ask as a list of ready-made events; `chunk` sets the size in bytes of
    // the pieces they are sent in. A run without a plan gets the service's default answer.
    void plan_events(std::vector<std::string> events, std::optional<std::size_t> chunk = std::nullopt) {
        Answer answer;
        answer.content_type = "text/event-stream";
        answer.delivery = Answer::Delivery::events;
        answer.events = std::move(events);
        answer.chunk_bytes = chunk;
        service.plan("POST", "/v1/ask", std::move(answer));
    }
    std::size_t sent() const { return service.count("POST", "/v1/ask"); }
    std::string last_body() const {
        // Copies the log, then takes the newest request whatever its target. Empty when nothing
        // was sent, so a comparison fails instead of reading past the end.
        auto log = service.requests();
        return log.empty() ? std::string() : log.back().body;
    }

    tessarin::fake::FakeService service;
    tessarin_e2e::Sandbox box;
};

TEST_F(AskCommand, TheDefaultStreamsTheAnswerThenPrintsTheResultInAnyChunking) {
    // 0 leaves the service's own default in place. 1 and 7 send the same fixture in pieces of that
    // many bytes, so field names, JSON and the blank lines between events are cut at arbitrary
    // places.
    for (std::size_t chunk : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
        if (chunk != 0) {
            Answer answer;
            answer.content_type = "text/event-stream";
            answer.delivery = Answer::Delivery::events;
            std::ifstream in(tessarin::fake::FakeService::default_fixtures() / "ask.sse");
            // The extra parentheses around the first argument keep this from being parsed as the
            // declaration of a function.
            std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            answer.events = {all};
            answer.chunk_bytes = chunk;
            service.plan("POST", "/v1/ask", std::move(answer));
        }
        auto r = run("ask '  integrate x  '");
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "The integral is x^2/2 + C.\nresult: x^2/2\n") << "chunk " << chunk;
        // Not a terminal: no phase lines.
        EXPECT_EQ(r.err, "");
    }
    // The blanks around the question are trimmed before sending. The log was not reset, so this is
    // the request of the last of the three runs.
    EXPECT_EQ(last_body(), R"({"text":"integrate x"})");
    const auto request = service.requests().back();
    EXPECT_EQ(request.header("accept"), "text/event-stream");
    EXPECT_EQ(request.header("content-type"), "application/json");
}

TEST_F(AskCommand, ShowChoosesTheSectionsOfTheOutcome) {
    struct Case {
        const char* show;
        const char* out;
    };
    const Case cases[] = {
        {"queries,result", "query: integrate(x, x)\nresult: x^2/2\n"},
        {"result", "result: x^2/2\n"},
        {"tex", "tex: \\frac{x^{2}}{2}\n"},
        {"cost", "cost: 3 credits (model 1, engine 2)\n"},
        {"all",
         "The integral is x^2/2 + C.\nquery: integrate(x, x)\nresult: x^2/2\ntex: \\frac{x^{2}}{2}\n"
         "cost: 3 credits (model 1, engine 2)\n"},
    };
    for (const auto& c : cases) {
        // Nothing is planned, so these runs share the default answer, and the differences in
        // output come from `--show` alone.
        auto r = run(std::string("ask q --show ") + c.show);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, c.out) << c.show;
    }

    // Two queries, the second failed, the primary one failed: labels carry ids,
    // the result falls back to the last answered query.
    plan_events({ask_sse({{"type", "query"}, {"id", 1}, {"query", "a"}}), ask_sse(ask_answer(1, "A", "")),
                 ask_sse({{"type", "query"}, {"id", 2}, {"query", "b\x1b[31m"}}),
                 ask_sse({{"type", "query_failed"}, {"id", 2}, {"error", {{"code", "internal"}, {"message", "boom"}}}}),
                 ask_sse({{"type", "query"}, {"id", 3}, {"query", "c"}}), ask_sse(ask_done(kAskUsage, 2))});
    // Query 1 is answered, 2 fails and 3 gets neither an answer nor a failure before `done`, which
    // is reported as an error of its own. In query 2 the escape byte is dropped while the
    // printable `[31m` stays.
    auto r = run("ask q --show queries");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "query 1: a\nresult 1: A\nquery 2: b[31m\nerror 2: boom\nquery 3: c\n"
              "error 3: the engine gave no answer to this question\n");
    plan_events({ask_sse({{"type", "query"}, {"id", 1}, {"query", "a"}}), ask_sse(ask_answer(1, "A", "")),
                 ask_sse({{"type", "query_failed"}, {"id", 2}, {"error", {{"code", "internal"}, {"message", "x"}}}}),
                 ask_sse(ask_done(kAskUsage, 2))});
    // `primary` is 2, which failed, so the result shown is that of query 1.
    r = run("ask q --show result");
    EXPECT_EQ(r.out, "result: A\n");
}

TEST_F(AskCommand, TheRichPresentationFramesTheLaidOutAnswer) {
    // The prose is indented by two columns and the block has a blank line on either side, while
    // the `result:` line stays at the margin.
    auto r = run("--output rich ask q");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "\n  The integral is x^2/2 + C.\nresult: x^2/2\n\n");
    // Nothing but a blank answer: no block at all.
    plan_events({ask_sse({{"type", "text"}, {"delta", "  "}}), ask_sse(ask_done(kAskUsage))});
    // The `done` event still names query 1 as primary although no query came, and that must not
    // produce a line either.
    r = run("--output rich ask q");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST_F(AskCommand, TheRichPresentationKeepsADisplayFormulaOnARowOfItsOwn) {
    // Longer than the 76 columns of text at width 80 once converted.
    std::string tex, shown;
    // 20 terms of `x₁ + ` take 5 columns each, 100 in all, and the closing `y` makes 101.
    for (int i = 0; i < 20; ++i) {
        tex += "x_{1} + ";
        shown += "x\u2081 + ";
    }
    // Exactly 76 characters, so the sentence fills one row to its last column.
    const std::string prose = "so the sum of all the terms written out in full is the one that follows here";
    plan_events(
        {ask_sse({{"type", "text"}, {"delta", prose + " $$" + tex + "y$$ as stated."}}), ask_sse(ask_done(kAskUsage))});
    // Sets the character set and the width explicitly, as the expected rows hold subscript digits
    // and depend on 80 columns.
    auto r = run("--output rich ask q", "LANG=C.UTF-8 COLUMNS=80");
    EXPECT_EQ(r.code, 0) << r.err;
    // The formula gets a row of its own with an indent of four. It stays unbroken although 4 + 101
    // columns exceed the width, and the prose resumes on the next row.
    EXPECT_EQ(r.out, "\n  " + prose + "\n    " + shown + "y\n  as stated.\n\n");
}

TEST_F(AskCommand, JsonWritesTheUsageNumbersAsTheyCame) {
    // Mixes whole numbers with fractions: 3 must not turn into 3.0, nor 0.5 into anything else.
    const json usage = {{"credits", 3},  {"model_credits", 0.5}, {"engine_credits", 2.5},
                        {"balance", 12}, {"limited_by", "day"},  {"limit", 40}};
    plan_events({ask_sse({{"type", "query"}, {"id", 1}, {"query", "a"}}), ask_sse(ask_answer(1, "A", "T")),
                 ask_sse(ask_done(usage))});
    auto r = run("--json ask q");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr(R"("usage":{"credits":3,"model_credits":0.5,"engine_credits":2.5,"balance":12,)"
                                 R"("limited_by":"day","limit":40})"));
    // The engine query's own usage too.
    EXPECT_THAT(r.out, HasSubstr(R"("usage":{"credits":1)"));
    // Covers the whole document, where the checks above look at two places: no number before a
    // comma or a closing brace may have gained a `.0`.
    EXPECT_THAT(r.out, Not(HasSubstr(".0,"))) << r.out;
    EXPECT_THAT(r.out, Not(HasSubstr(".0}"))) << r.out;
}

TEST_F(AskCommand, JsonKeepsItsKeyOrderAndShowsNoPhases) {
    // Planned in the reverse of the expected order, so output that merely passed the service's
    // order through would fail below.
    json usage = {{"notice", {{"kind", "renewal_failed"}, {"url", "https://example.test/pay"}}},
                  {"limit", 40},
                  {"limited_by", "day"},
                  {"balance", 12.5},
                  {"engine_credits", 2},
                  {"model_credits", 1},
                  {"credits", 3}};
    plan_events({ask_sse({{"type", "status"}, {"phase", "reading"}}), ask_sse({{"type", "text"}, {"delta", " hi "}}),
                 ask_sse({{"type", "query"}, {"id", 1}, {"query", "a"}}), ask_sse(ask_answer(1, "A", "T")),
                 ask_sse(ask_done(usage))});
    auto r = run("--json ask q");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const json doc = json::parse(r.out);
    std::vector<std::string> keys, usage_keys;
    // `ordered_json` keeps members as they were read, so these lists show the order of the output
    // itself. A sorting JSON type would hide it.
    for (const auto& [key, value] : doc.items()) keys.push_back(key);
    for (const auto& [key, value] : doc["usage"].items()) usage_keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"text", "primary", "queries", "usage"}));
    EXPECT_EQ(usage_keys, (std::vector<std::string>{"credits", "model_credits", "engine_credits", "balance",
                                                    "limited_by", "limit", "notice"}));
    // Unlike the question, the answer's text keeps its outer blanks in JSON.
    EXPECT_EQ(doc["text"], " hi ");
    EXPECT_EQ(doc["queries"][0]["response"]["result"]["input"], "A");

    // The limit note goes with the text presentations only.
    plan_events({ask_sse(ask_done(usage))});
    r = run("ask q");
    // The note is built from `limited_by` and `limit` of the usage; `day` becomes the wording
    // about today's limit.
    EXPECT_THAT(r.err, HasSubstr("note: the ask stopped at the limit of 40 credits: that is what today's limit left"));
}

TEST_F(AskCommand, PhasesShowOnlyOnAPersonsTerminal) {
    // The last argument asks for a terminal, which is also why the line ends below are `\r\n`.
    auto r = run("ask q", "", std::nullopt, true);
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_THAT(r.out, HasSubstr("reading the problem…"));
    EXPECT_THAT(r.out, HasSubstr("asking the engine…"));
    EXPECT_THAT(r.out, HasSubstr("writing the answer…"));
    EXPECT_THAT(r.out, HasSubstr("The integral is x^2/2 + C.\r\nresult: x^2/2"));
    // Both runs have a terminal too, so it is the flag that silences the phases.
    for (const char* quiet : {"--json ask q", "--quiet ask q"}) {
        r = run(quiet, "", std::nullopt, true);
        EXPECT_THAT(r.out, Not(HasSubstr("reading the problem"))) << quiet;
    }
    // Even on a terminal and without a flag, this variable is enough to hide the phases.
    r = run("ask q", "CLAUDECODE=1", std::nullopt, true);
    EXPECT_THAT(r.out, Not(HasSubstr("reading the problem")));
}

TEST_F(AskCommand, AStreamWithoutDoneIsCut) {
    plan_events(
        {ask_sse({{"type", "status"}, {"phase", "writing"}}), ask_sse({{"type", "text"}, {"delta", "half an"}})});
    auto r = run("ask q");
    EXPECT_EQ(r.code, 1);
    // The text that did arrive is still printed, and its line is closed, before the run fails with
    // 1.
    EXPECT_EQ(r.out, "half an\n");
    EXPECT_THAT(r.err, HasSubstr("the answer stopped before it was finished"));
}

TEST_F(AskCommand, AnErrorAfterDonePrintsTheOutcomeTheChargeAndExitsByItsCode) {
    // The `error` event comes after `done`, so reading must go on past `done` for the failure to
    // be noticed.
    plan_events({ask_sse({{"type", "text"}, {"delta", "so far"}}),
                 ask_sse({{"type", "query"}, {"id", 1}, {"query", "a"}}), ask_sse(ask_answer(1, "A", "")),
                 ask_sse(ask_done({{"credits", 5}, {"model_credits", 4}, {"engine_credits", 1}})),
                 ask_sse({{"type", "error"}, {"error", {{"code", "overloaded"}, {"message", "too busy"}}}})});
    auto r = run("ask q --show summary,result,cost");
    // `overloaded` gives 5. The sections asked for still go to stdout, while the message and the
    // charge of 5 credits go to stderr.
    EXPECT_EQ(r.code, 5) << r.err;
    EXPECT_EQ(r.out, "so far\nresult: A\ncost: 5 credits (model 4, engine 1)\n");
    EXPECT_THAT(r.err, HasSubstr("(charged 5 credits)"));
    EXPECT_THAT(r.err, HasSubstr("too busy"));
}

TEST_F(AskCommand, TheBodyIsBoundedAtSixteenMebibytes) {
    const std::string done = ask_sse(ask_done(kAskUsage));
    // 16777216 is 16 * 1024 * 1024, the largest body accepted; the second total is one byte over.
    for (std::size_t total : {std::size_t{16777216}, std::size_t{16777217}}) {
        // A comment block carries no event: it only fills the body.
        const std::size_t filler = total - done.size();
        // The block is a colon, `filler - 3` characters and two line feeds, which is 1 + (filler -
        // 3) + 2 = filler bytes. With `done` after it, the body has exactly `total` bytes.
        plan_events({":" + std::string(filler - 3, 'x') + "\n\n", done});
        auto r = run("ask q --show cost");
        if (total == 16777216) {
            EXPECT_EQ(r.code, 0) << r.err;
            EXPECT_EQ(r.out, "cost: 3 credits (model 1, engine 2)\n");
        } else {
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(r.out, "");
            EXPECT_THAT(r.err, HasSubstr("16 MiB"));
        }
    }
}

TEST_F(AskCommand, AStreamOverTheCapEndsTheRunAtOnceEveryTime) {
    // The refusal races with the transfer handing over its next piece. The
    // run once stayed behind, its transfer waiting for a reader that had
    // gone, so each run is held to a bound by `timeout`: a hang fails it.
    for (int attempt = 0; attempt < 5; ++attempt) {
        Answer answer;
        answer.content_type = "text/event-stream";
        answer.delivery = Answer::Delivery::events;
        // 1 + 65533 + 2 bytes make 65536, so 16 of these blocks fill one MiB and 17 * 16 = 272 of
        // them go one MiB past the cap. No `done` follows.
        answer.events = {":" + std::string(65536 - 3, 'x') + "\n\n"};
        answer.repeat_event = std::pair<std::size_t, std::size_t>(0, 17 * 16);  // 17 MiB of comments
        service.plan("POST", "/v1/ask", std::move(answer));
        // The command goes where settings normally stand, in front of the binary, and so wraps it.
        // A run killed after 60 seconds does not exit with 1, which the next check requires.
        auto r = run("ask q", "timeout -s KILL 60");
        EXPECT_EQ(r.code, 1) << "attempt " << attempt;
        EXPECT_THAT(r.err, HasSubstr("larger than 16 MiB; not read")) << "attempt " << attempt;
    }
}

TEST_F(AskCommand, AnAnswerOutsideTwoHundredsDecodesNoEvent) {
    // The body is a well-formed text event and the content type is that of a stream, so the status
    // is all that sets this apart from a good answer.
    Answer refused = Answer::json(403, ask_sse({{"type", "text"}, {"delta", "leaked"}}));
    refused.content_type = "text/event-stream";
    service.plan("POST", "/v1/ask", refused);
    auto r = run("ask q");
    EXPECT_NE(r.code, 0);
    // Reported by its status; nothing of it was read as the answer.
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, HasSubstr("HTTP 403"));
    // A refusal like this is not tried again.
    EXPECT_EQ(sent(), 1u);
}

TEST_F(AskCommand, LocalRefusalsSendNothing) {
    const std::string long_question(2001, 'a');
    // Two bytes under a picture's file name: the type is judged by content, not by the extension.
    std::ofstream(box.root / "tiny.png", std::ios::binary) << "xy";
    struct Case {
        std::string args;
        std::string env;
        int code;
        const char* words;
    };
    // Questions and pictures that cannot be sent give 2, unusable keys give 3. The key cases have
    // empty `words`, which match whatever stderr holds, so for them the exit code is the check.
    const Case cases[] = {
        {"ask " + long_question, "", 2, "the question is 2001 characters; an ask takes at most 2000"},
        {"ask '   '", "", 2, "nothing to ask"},
        {"ask q --image '" + (box.root / "tiny.png").string() + "'", "", 2, "is not a JPEG, a PNG or a WebP picture"},
        {"ask q", "TESSARIN_API_KEY=" + std::string(513, 'k'), 3, ""},
        {"ask q", "TESSARIN_API_KEY='tsk_a b'", 3, ""},
    };
    for (const auto& c : cases) {
        auto r = run(c.args, c.env);
        EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.words));
    }
    // The log is not reset between cases, so one look here covers the whole table.
    EXPECT_TRUE(service.requests().empty());

    // Exactly 2000 characters of two bytes each pass.
    std::string wide;
    // 2000 characters but 4000 bytes. A limit counted in bytes would refuse this question.
    for (int i = 0; i < 2000; ++i) wide += "é";
    auto r = run("ask " + wide);
    EXPECT_EQ(r.code, 0) << r.err;
}

TEST_F(AskCommand, TheBodyCarriesTextImageEffortAndImprove) {
    // `-` takes the question from stdin, where it is trimmed just like one given as an argument.
    auto r = run("ask - --effort deep --no-improve", "", std::string("  from stdin \n"));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(last_body(), R"({"text":"from stdin","effort":"deep","improve":false})");

    r = run("ask q", "TESSARIN_IMPROVE=on TESSARIN_EFFORT=7");
    EXPECT_EQ(r.code, 0) << r.err;
    // A number stays a number in `effort`, where `deep` was sent as a string. With improve on, the
    // member is left out and not sent as true.
    EXPECT_EQ(last_body(), R"({"text":"q","effort":7})");

    // 4 by 4 pixels with 3 bytes each need a buffer of 48 bytes.
    tessarin::platform::Picture picture{4, 4, 3, std::vector<std::uint8_t>(4 * 4 * 3, 200)};
    auto jpeg = tessarin::platform::encode_jpeg(picture, 90);
    ASSERT_TRUE(jpeg.has_value());
    std::ofstream(box.root / "p.jpg", std::ios::binary) << *jpeg;
    // A blank question is refused when it stands alone, but a picture makes it valid, and `text`
    // is then sent as an empty string.
    r = run("ask '  ' --image '" + (box.root / "p.jpg").string() + "'");
    EXPECT_EQ(r.code, 0) << r.err;
    const json body = json::parse(last_body());
    std::vector<std::string> keys;
    for (const auto& [key, value] : body.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"text", "image"}));
    EXPECT_EQ(body["text"], "");
    EXPECT_EQ(body["image"]["media_type"], "image/jpeg");
    // Base64 of the bytes FF D8 FF, with which a JPEG begins, so the file was encoded from its raw
    // bytes.
    EXPECT_THAT(body["image"]["data"].get<std::string>(), testing::StartsWith("/9j/"));
}

TEST_F(AskCommand, AReaderThatGoesAwayEndsTheAskQuietly) {
    std::vector<std::string> events;
    // 200 events of 512 characters are 102400 bytes of text, more than the 64 KiB a Linux pipe
    // holds by default. The binary therefore cannot finish writing before it meets the closed
    // pipe.
    for (int i = 0; i < 200; ++i) events.push_back(ask_sse({{"type", "text"}, {"delta", std::string(512, 'w')}}));
    events.push_back(ask_sse(ask_done(kAskUsage)));
    plan_events(events);
    const auto script = box.root / "pipe.sh";
    // `env -i` starts the binary with just the settings listed here. `PIPESTATUS[0]` returns its
    // exit code where the pipeline itself would report that of `head`; it is a bash feature, hence
    // the explicit `bash` below.
    std::ofstream(script) << "env -i PATH=\"$PATH\" HOME='" << box.root.string() << "' TESSARIN_CONFIG_DIR='"
                          << box.config.string() << "' TESSARIN_API_URL=" << service.base_url()
                          << " TESSARIN_ALLOW_HTTP=1 TESSARIN_API_KEY=" << test_support::kTestKey << " '"
                          << TESSARIN_BIN << "' ask q 2>'" << (box.root / "err").string() << "' | head -c 1 >'"
                          << (box.root / "out").string() << "'\nexit ${PIPESTATUS[0]}\n";
    auto r = tessarin_e2e::run_command("bash " + script.string(), box.root / "out", box.root / "err");
    EXPECT_EQ(r.code, 0) << r.err;
    // The script sends the byte `head` took to the same `out` file that is read back here.
    EXPECT_EQ(r.out, "w");
    EXPECT_EQ(r.err, "");
}

}  // namespace
