#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/env.hpp"
#include "protocol/error.hpp"
#include "protocol/query_codec.hpp"
#include "src/api/client.hpp"
#include "src/api/device.hpp"
#include "src/api/endpoints.hpp"
#include "src/base/runtime.hpp"
#include "tests/fake_service/service.hpp"
#include "tests/support/test_key.hpp"

namespace tessarin::api {
namespace {

using fake::Answer;
using fake::FakeService;
using protocol::ErrorCode;
using protocol::JsonValue;
using ::testing::HasSubstr;

using test_support::kTestKey;
constexpr const char* kOlderCli = "this CLI may be older than the API; try `tessarin update`";

/// Pauses that take no time, so retries run at once.
struct NoSleep final : Sleeper {
    asio::awaitable<void> sleep(Duration) override { co_return; }
};

std::string fixture(const char* name) {
    std::ifstream in(FakeService::default_fixtures() / name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

JsonValue fixture_json(const char* name) { return JsonValue::parse(fixture(name)); }

/// One service for every test, stopped at exit.
FakeService& shared_service() {
    static FakeService service;
    return service;
}

class EndpointsTest : public ::testing::Test {
protected:
    void SetUp() override {
        service.reset();
        auto made = http_client(service.base_url(), Secret(kTestKey));
        ASSERT_TRUE(made.has_value()) << made.error().message();
        client = std::move(*made);
        client.source = CredentialSource::env;
        client.sleeper = &no_sleep;
    }

    std::expected<Decoded<protocol::QueryResponse>, CliError> run_query(std::string text) {
        protocol::QueryRequest request;
        request.query = std::move(text);
        return runtime.block_on(query(client, request));
    }
    std::expected<Decoded<protocol::Me>, CliError> run_me() { return runtime.block_on(me(client)); }
    std::expected<Decoded<std::vector<UsageTotal>>, CliError> run_usage(protocol::UsagePeriod period,
                                                                        std::uint32_t limit) {
        return runtime.block_on(usage(client, period, limit));
    }

    FakeService& service = shared_service();
    Runtime runtime{2};
    NoSleep no_sleep;
    ApiClient client;
};

TEST_F(EndpointsTest, RecordedAnswersAreReadWithTheValueTheyCameAs) {
    auto answer = run_query("integrate(x, x)");
    ASSERT_TRUE(answer.has_value()) << answer.error().message();
    EXPECT_EQ(answer->record.id, "q_fixture_1");
    EXPECT_EQ(answer->record.status, protocol::Status::solved);
    EXPECT_EQ(answer->record.result->input, "x^2/2");
    EXPECT_TRUE(answer->record.steps_available);
    EXPECT_EQ(answer->json, fixture_json("query.json"));
    const auto sent = service.requests().at(0);
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, "/v1/query");
    EXPECT_EQ(sent.body, R"json({"query":"integrate(x, x)"})json");
    EXPECT_EQ(sent.header("content-type"), "application/json");

    auto account = run_me();
    ASSERT_TRUE(account.has_value()) << account.error().message();
    EXPECT_EQ(account->record.id, "u_fixture");
    EXPECT_EQ(account->record.email, "someone@example.com");
    EXPECT_EQ(account->record.plan, protocol::PlanId::free);
    EXPECT_EQ(account->record.limits.api.concurrency, 2u);
    EXPECT_TRUE(account->record.ask);
    EXPECT_EQ(account->json, fixture_json("me.json"));

    auto totals = run_usage(protocol::UsagePeriod::month, 12);
    ASSERT_TRUE(totals.has_value()) << totals.error().message();
    EXPECT_TRUE(totals->record.empty());
    EXPECT_TRUE(totals->json.is_array());
    EXPECT_EQ(service.requests().back().target, "/v1/usage?period=month&limit=12");
    EXPECT_EQ(usage_path(protocol::UsagePeriod::day, 30), "/v1/usage?period=day&limit=30");
}

TEST_F(EndpointsTest, QueriesOverTheLimitAreRefusedBeforeAnythingIsSent) {
    // 20480 characters of three bytes each are exactly at the limit.
    std::string three_byte;
    for (int i = 0; i < 20480; ++i) three_byte += "\u222B";
    ASSERT_EQ(three_byte.size(), MAX_QUERY_BYTES);
    EXPECT_TRUE(run_query(std::string(MAX_QUERY_BYTES, 'x')).has_value());
    EXPECT_TRUE(run_query(three_byte).has_value());
    EXPECT_EQ(service.count("POST", "/v1/query"), 2u);
    service.reset();

    // The length is refused first, even for a client that could send nothing.
    client.token.reset();
    auto refused = run_query(std::string(MAX_QUERY_BYTES + 1, 'x'));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), "the query is 61441 bytes; the API accepts at most 61440");
    EXPECT_EQ(refused.error().hint(), "send a shorter query, or split it into several");
    EXPECT_EQ(refused.error().code(), ErrorCode::invalid_request);
    EXPECT_EQ(refused.error().exit_code, 2);
    EXPECT_FALSE(refused.error().show_code);
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(EndpointsTest, ARepeatedMemberKeepsItsFirstPlaceWithItsLastValue) {
    service.plan("POST", "/v1/query",
                 Answer::json(200, R"({"id":"q_first","later":{"b":1,"a":2},"status":"solved",)"
                                   R"("effort":{"level":"quick","cut":false},"usage":{"credits":1},)"
                                   R"("id":"q_last"})"));
    auto answer = run_query("x");
    ASSERT_TRUE(answer.has_value()) << answer.error().message();
    EXPECT_EQ(answer->record.id, "q_last");
    std::vector<std::string> keys;
    for (const auto& [key, value] : answer->json.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "later", "status", "effort", "usage"}));
    EXPECT_EQ(answer->json["id"], "q_last");
    // Members this client does not know stay in the value, in the service's order.
    EXPECT_EQ(answer->json["later"].dump(), R"({"b":1,"a":2})");
}

TEST_F(EndpointsTest, AnswersThatDoNotReadSayWhetherTheyWereJson) {
    struct Case {
        const char* name;
        const char* method;
        const char* plan_path;
        std::string body;
        std::string content_type;
        std::string message;  // a part of it
        std::string hint;     // empty: the not-JSON hint
    };
    const std::string me_body = fixture("me.json");
    auto me_with = [&](const char* member, const char* value) {
        JsonValue v = JsonValue::parse(me_body);
        if (value)
            v[member] = JsonValue::parse(value);
        else
            v.erase(member);
        return v.dump();
    };
    JsonValue both_names = JsonValue::parse(me_body);
    both_names["limits"]["api"]["default_max_credits"] = 300;
    const Case cases[] = {
        {"query: html labelled json", "POST", "/v1/query", "<html><title>Sign in</title></html>", "application/json",
         "unexpected response from /v1/query: ", ""},
        {"query: trailing characters", "POST", "/v1/query", fixture("query.json") + "x", "application/json",
         "trailing characters", ""},
        {"query: no effort", "POST", "/v1/query", R"({"id":"q","status":"solved","usage":{"credits":1}})",
         "application/json", "unexpected response from /v1/query: missing field `effort`", kOlderCli},
        {"query: neither status nor usage", "POST", "/v1/query", R"({"id":"q","effort":{"level":"quick","cut":false}})",
         "application/json", "missing field `status`", kOlderCli},
        {"query: methods null", "POST", "/v1/query",
         R"({"id":"q","status":"solved","methods":null,"effort":{"level":"quick","cut":false},"usage":{"credits":1}})",
         "application/json", "invalid type", kOlderCli},
        {"me: empty body", "GET", "/v1/me", "", "application/json", "unexpected response from /v1/me: ", ""},
        {"me: null", "GET", "/v1/me", "null", "application/json", "unexpected response from /v1/me: ", kOlderCli},
        {"me: no api_tier", "GET", "/v1/me", me_with("api_tier", nullptr), "application/json",
         "unexpected response from /v1/me: missing field `api_tier`", kOlderCli},
        {"me: api_tier 256", "GET", "/v1/me", me_with("api_tier", "256"), "application/json",
         "unexpected response from /v1/me: ", kOlderCli},
        {"me: api_tier -1", "GET", "/v1/me", me_with("api_tier", "-1"), "application/json",
         "unexpected response from /v1/me: ", kOlderCli},
        {"me: a limit under both its names", "GET", "/v1/me", both_names.dump(), "application/json",
         "duplicate field `max_credits`", kOlderCli},
        {"me: ask null", "GET", "/v1/me", me_with("ask", "null"), "application/json", "invalid type", kOlderCli},
        {"usage: an object", "GET", "/v1/usage", "{}", "application/json",
         "unexpected response from /v1/usage?period=day&limit=30: ", kOlderCli},
        {"usage: count over 32 bits", "GET", "/v1/usage",
         R"([{"date":"2026-12-15","period":"day","channel":"api","kind":"query","count":4294967296,"credits":1}])",
         "application/json", "unexpected response from /v1/usage?period=day&limit=30: ", kOlderCli},
        {"usage: html", "GET", "/v1/usage", "<!doctype html>", "text/html", "unexpected response from /v1/usage?", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Answer answer = Answer::json(200, c.body);
        answer.content_type = c.content_type;
        service.plan(c.method, c.plan_path, answer);
        std::expected<void, CliError> outcome;
        const std::string path = c.plan_path;
        if (path == "/v1/query") {
            auto r = run_query("x");
            if (!r) outcome = std::unexpected(std::move(r.error()));
        } else if (path == "/v1/me") {
            auto r = run_me();
            if (!r) outcome = std::unexpected(std::move(r.error()));
        } else {
            auto r = run_usage(protocol::UsagePeriod::day, 30);
            if (!r) outcome = std::unexpected(std::move(r.error()));
        }
        ASSERT_FALSE(outcome.has_value());
        EXPECT_THAT(outcome.error().message(), HasSubstr(c.message));
        if (c.hint.empty())
            EXPECT_THAT(outcome.error().hint().value_or(""), HasSubstr("the answer is not JSON"));
        else
            EXPECT_EQ(outcome.error().hint(), c.hint);
        EXPECT_EQ(outcome.error().code(), ErrorCode::internal);
        EXPECT_EQ(outcome.error().exit_code, 1);
    }
}

TEST_F(EndpointsTest, AQueryAnswerOfTheWrongShapeFailsAsItsWholeValueDoes) {
    // A long derivation with one bad step near its end, as the service could send it.
    auto derivation = [](const std::string& bad) {
        std::string items;
        for (int i = 1; i <= 2000; ++i) items += R"({"id":)" + std::to_string(i) + R"(,"rule":"r","on":{}},)";
        return R"({"id":"q","status":"solved","effort":{"level":"quick","cut":false},"usage":{"credits":1},)"
               R"("steps":{"verified":true,"items":[)" +
               items + bad + "]}}";
    };
    const std::string key = kTestKey;
    const std::vector<std::string> bodies = {
        derivation(R"({"id":1,"rule":null,"on":{}})"),
        derivation(R"({"id":1,"rule":"r","on":{}}],"items":[{"id":-1,"rule":"r","on":{}})"),
        derivation(R"({"id":1,"rule":"r","on":{},"bind":{")" + key + R"(":{"input":3}}})"),
        derivation(R"({"id":1,"rule":"r","on":{"input":")" + key + R"("},"to":")" + key + R"("})"),
        R"({"id":"q","status":{")" + key + R"(":null,"x":null}})",
    };
    for (const auto& body : bodies) {
        SCOPED_TRACE(body.substr(body.size() > 120 ? body.size() - 120 : 0));
        service.plan("POST", "/v1/query", Answer::json(200, body));
        auto whole = run_query("x");
        ASSERT_FALSE(whole.has_value());
        for (KeepJson keep : {KeepJson::no, KeepJson::yes}) {
            service.plan("POST", "/v1/query", Answer::json(200, body));
            protocol::QueryRequest request;
            request.query = "x";
            auto read = runtime.block_on(query_answer(client, request, keep));
            ASSERT_FALSE(read.has_value());
            EXPECT_EQ(read.error().message(), whole.error().message());
            EXPECT_EQ(read.error().hint(), whole.error().hint());
            EXPECT_EQ(read.error().code(), whole.error().code());
            EXPECT_EQ(read.error().exit_code, whole.error().exit_code);
            EXPECT_THAT(read.error().message(), ::testing::Not(HasSubstr(key.substr(8, 12))));
        }
    }
}

/// A query answer whose unknown member nests so that the whole body is
/// `levels` arrays and objects deep.
std::string answer_nested(int levels) {
    const std::string inner = std::string(levels - 1, '[') + std::string(levels - 1, ']');
    return R"({"id":"q","status":"solved","effort":{"level":"quick","cut":false},"usage":{"credits":1},"deep":)" +
           inner + "}";
}

TEST_F(EndpointsTest, AnswersNestAtMost127LevelsDeep) {
    service.plan("POST", "/v1/query", Answer::json(200, answer_nested(127)));
    auto deep = run_query("x");
    ASSERT_TRUE(deep.has_value()) << deep.error().message();
    EXPECT_TRUE(deep->json["deep"].is_array());

    service.plan("POST", "/v1/query", Answer::json(200, answer_nested(128)));
    auto deeper = run_query("x");
    ASSERT_FALSE(deeper.has_value());
    EXPECT_THAT(deeper.error().message(), HasSubstr("recursion limit exceeded"));
    EXPECT_THAT(deeper.error().hint().value_or(""), HasSubstr("the answer is not JSON"));
}

TEST_F(EndpointsTest, ContentTypeDoesNotDecideAReadableAnswer) {
    Answer answer = Answer::json(200, fixture("query.json"));
    answer.content_type = "text/html";
    service.plan("POST", "/v1/query", answer);
    auto read = run_query("x");
    ASSERT_TRUE(read.has_value()) << read.error().message();
    EXPECT_EQ(read->record.id, "q_fixture_1");
}

TEST_F(EndpointsTest, AccountMembersThatMayBeMissingOrNull) {
    JsonValue bare = fixture_json("me.json");
    for (const char* member :
         {"email", "subscription", "allowed", "terms_version", "terms_accepted_at", "caller", "ask"})
        bare.erase(member);
    bare["unheard_of"] = {{"x", 1}};
    JsonValue nulls = bare;
    for (const char* member : {"email", "subscription", "allowed", "terms_version", "terms_accepted_at", "caller"})
        nulls[member] = nullptr;
    nulls["plan"] = "galactic";
    for (const JsonValue* body : {&bare, &nulls}) {
        service.plan("GET", "/v1/me", Answer::json(200, body->dump()));
        auto account = run_me();
        ASSERT_TRUE(account.has_value()) << account.error().message();
        const protocol::Me& m = account->record;
        EXPECT_FALSE(m.email || m.subscription || m.allowed || m.terms_version || m.terms_accepted_at || m.caller);
        EXPECT_FALSE(m.ask);
        // A plan this client does not know is its catch-all, not a refusal.
        EXPECT_EQ(m.plan, body == &nulls ? protocol::PlanId::unknown : protocol::PlanId::free);
        EXPECT_EQ(account->json, *body);
    }
    EXPECT_EQ(run_me()->record.plan, protocol::PlanId::free);
}

TEST_F(EndpointsTest, UsageTotalsInTheServicesOrder) {
    service.plan("GET", "/v1/usage",
                 Answer::json(200, R"([{"date":"2026-12","period":"month","channel":"api","key_id":"k_1",)"
                                   R"("kind":"step_check","count":4294967295,"credits":12},)"
                                   R"({"date":"2026-11","period":"year","channel":"kiosk","kind":"poem",)"
                                   R"("count":0,"credits":0.25,"extra":true}])"));
    auto totals = run_usage(protocol::UsagePeriod::month, 2);
    ASSERT_TRUE(totals.has_value()) << totals.error().message();
    ASSERT_EQ(totals->record.size(), 2u);
    const UsageTotal& first = totals->record[0];
    EXPECT_EQ(first.date, "2026-12");
    EXPECT_EQ(first.period, protocol::UsagePeriod::month);
    EXPECT_EQ(first.channel, protocol::Channel::api);
    EXPECT_EQ(first.key_id, "k_1");
    EXPECT_EQ(first.kind, protocol::UsageKind::step_check);
    EXPECT_EQ(first.count, 4294967295u);
    EXPECT_EQ(first.credits, 12.0);
    const UsageTotal& second = totals->record[1];
    EXPECT_EQ(second.period, protocol::UsagePeriod::unknown);
    EXPECT_EQ(second.channel, protocol::Channel::unknown);
    EXPECT_EQ(second.kind, protocol::UsageKind::unknown);
    EXPECT_FALSE(second.key_id.has_value());
    EXPECT_EQ(second.credits, 0.25);
}

TEST_F(EndpointsTest, ErrorAnswersPassThroughAndOnlyReadsAreRepeated) {
    service.plan("POST", "/v1/query", Answer::error(402, "insufficient_credits", "not enough credits"));
    auto broke = run_query("x");
    ASSERT_FALSE(broke.has_value());
    EXPECT_EQ(broke.error().code(), ErrorCode::insufficient_credits);
    EXPECT_EQ(broke.error().exit_code, 4);

    // A query may be charged: a gateway error or a failed exchange ends it at once.
    service.plan("POST", "/v1/query", Answer::error(503, "upstream_unavailable", "engine restarting"));
    Answer reset;
    reset.delivery = Answer::Delivery::reset;
    service.plan("POST", "/v1/query", reset);
    auto gateway = run_query("x");
    ASSERT_FALSE(gateway.has_value());
    EXPECT_EQ(gateway.error().exit_code, 5);
    auto cut = run_query("x");
    ASSERT_FALSE(cut.has_value());
    EXPECT_EQ(cut.error().exit_code, 1);
    EXPECT_THAT(cut.error().hint().value_or(""), HasSubstr("the query may still be running or charged"));
    EXPECT_EQ(service.count("POST", "/v1/query"), 3u);

    // Reads are repeated, twice at most.
    for (int i = 0; i < 3; ++i) service.plan("GET", "/v1/me", Answer::error(503, "upstream_unavailable", "later"));
    auto account = run_me();
    ASSERT_FALSE(account.has_value());
    EXPECT_EQ(account.error().code(), ErrorCode::upstream_unavailable);
    EXPECT_EQ(service.count("GET", "/v1/me"), 3u);
    service.plan("GET", "/v1/usage", Answer::error(503, "upstream_unavailable", "later"));
    EXPECT_TRUE(run_usage(protocol::UsagePeriod::day, 30).has_value());
    EXPECT_EQ(service.count("GET", "/v1/usage"), 2u);

    client.token.reset();
    auto anonymous = run_me();
    ASSERT_FALSE(anonymous.has_value());
    EXPECT_EQ(anonymous.error().message(), "not logged in");
    EXPECT_EQ(service.count("GET", "/v1/me"), 3u);
}

/// The real transport, with each request's time-out noted.
struct TimeOutRecorder final : Transport {
    std::shared_ptr<Transport> inner;
    std::vector<std::optional<std::chrono::milliseconds>> timeouts;

    asio::awaitable<std::expected<void, TransportFailure>> exchange(const HttpRequest& request,
                                                                    ResponseSink& sink) override {
        timeouts.push_back(request.timeout);
        co_return co_await inner->exchange(request, sink);
    }
};

// Each endpoint names how long it may take and whether it may be charged: a
// connection lost after the request went out says so in the hint.
TEST_F(EndpointsTest, EachEndpointCarriesItsTimeOutAndWhetherItIsCharged) {
    auto recorder = std::make_shared<TimeOutRecorder>();
    recorder->inner = client.http;
    client.http = recorder;
    using Call = std::function<std::optional<CliError>()>;
    const auto failure = [](auto result) -> std::optional<CliError> {
        if (result) return std::nullopt;
        return std::move(result.error());
    };
    const std::string charged =
        "the request may have been sent; the query may still be running or charged: check `tessarin usage` before "
        "repeating it";
    const std::string other = "the request may have been sent; check the result before repeating it";
    struct Case {
        const char* method;
        const char* path;
        Call call;
        std::chrono::seconds timeout;
        std::string hint;
    };
    const Case cases[] = {
        {"POST", "/v1/query", [&] { return failure(run_query("x")); }, std::chrono::seconds(90), charged},
        {"POST", "/v1/steps/check",
         [&] {
             protocol::StepCheckRequest request;
             request.query = "x";
             request.state = "x";
             request.candidate = "x";
             return failure(runtime.block_on(check_step(client, request)));
         },
         std::chrono::seconds(90), charged},
        {"POST", "/v1/ask",
         [&] {
             AskRequest request;
             request.text = "why";
             return failure(runtime.block_on(ask_stream(client, request, [](std::string_view) {})));
         },
         std::chrono::seconds(300), charged},
        {"POST", "/v1/auth/logout", [&] { return failure(runtime.block_on(logout(client))); }, std::chrono::seconds(15),
         other},
        {"DELETE", "/v1/keys/k1", [&] { return failure(runtime.block_on(revoke_key(client, "k1"))); },
         std::chrono::seconds(15), other},
    };
    Answer reset;
    reset.delivery = Answer::Delivery::reset;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        service.plan(c.method, c.path, reset);
        const auto error = c.call();
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(error->hint(), c.hint);
        ASSERT_FALSE(recorder->timeouts.empty());
        EXPECT_EQ(recorder->timeouts.back(), std::chrono::milliseconds(c.timeout));
    }

    // A read that is not charged, and the run's own time-out over every endpoint's.
    ASSERT_TRUE(run_me().has_value());
    EXPECT_EQ(recorder->timeouts.back(), std::chrono::milliseconds(15'000));
    client.timeout = std::chrono::seconds(7);
    ASSERT_TRUE(run_query("x").has_value());
    EXPECT_EQ(recorder->timeouts.back(), std::chrono::milliseconds(7'000));
}

}  // namespace
}  // namespace tessarin::api
