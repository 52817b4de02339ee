/*
 * Exercises send, get_json and stream from end to end against a fake HTTP service, with the real
 * transport in nearly all the tests. The fixture builds an ApiClient whose transport notes and
 * shortens time-outs and whose sleeper moves a manual clock, so retries and waits run without real
 * delay. A test usually plans the service's answers, runs the coroutine to its end on the
 * fixture's runtime, then checks the result against what the service received, the pauses and the
 * debug log. The service is shared by the suite and reset before each test; client, clock, pauses
 * and log belong to one test. Planned answers are used up in order, and a path without a plan
 * falls back to the service's own answer.
 */
#include <mutex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/env.hpp"
#include "protocol/error.hpp"
#include "src/api/errors.hpp"
#include "src/api/log.hpp"
#include "src/api/request.hpp"
#include "src/api/send.hpp"
#include "src/base/output.hpp"
#include "src/base/runtime.hpp"
#include "tests/fake_service/service.hpp"
#include "tests/fake_service/test_cert.hpp"
#include "tests/support/test_key.hpp"

namespace tessarin::api {
namespace {

using fake::Answer;
using fake::FakeService;
using protocol::ErrorCode;
using ::testing::HasSubstr;
using ::testing::Not;

using test_support::kTestKey;

/// Pauses without waiting: records them and moves the manual clock.
struct RecordingSleeper final : Sleeper {
    // Not owned. It must be set before the first sleep, which dereferences it unchecked; SetUp
    // points it at the fixture's clock.
    platform::ManualClock* clock = nullptr;
    std::vector<std::chrono::milliseconds> pauses;
    // Moving the clock by the whole duration makes a pause look as if it had passed to code that
    // reads the same clock. The body never suspends, so a 4 s pause costs no real time, yet it is
    // recorded as 4000 ms.
    asio::awaitable<void> sleep(Duration duration) override {
        pauses.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(duration));
        clock->advance(duration);
        co_return;
    }
};

/// The real transport, with every request's time-out noted and then cut to
/// `cap`, so that time-outs happen in milliseconds.
struct ShorteningTransport final : Transport {
    // Does the real exchange. It must be set before the first request, since exchange dereferences
    // it unchecked.
    std::shared_ptr<Transport> inner;
    // At 10 s this lies below the 15 s a plain call gets, so even the default time-out is cut.
    // Tests that want a time-out lower it further.
    std::chrono::milliseconds cap{10'000};
    // One entry for each exchange, holding the time-out as the client asked for it, before the
    // cut. An empty entry would mean the request came without one.
    std::vector<std::optional<std::chrono::milliseconds>> timeouts;
    // Counts the exchanges the client starts. A re-send that libcurl makes by itself happens
    // inside the inner transport and does not show here.
    int attempts = 0;

    asio::awaitable<std::expected<void, TransportFailure>> exchange(const HttpRequest& request,
                                                                    ResponseSink& sink) override {
        // Counted and noted before the exchange begins, so a failed attempt is recorded too.
        ++attempts;
        timeouts.push_back(request.timeout);
        // The request is const, so the shorter time-out goes into a copy, which lives in the
        // coroutine frame until the inner exchange has ended. The caller's request keeps its own
        // value, which is why error messages still name 15 s or 90 s.
        HttpRequest copy = request;
        // The smaller of the two wins: 90 s under a cap of 150 ms becomes 150 ms, while 7 s under
        // the default cap stays 7 s. A request without a time-out gets the cap itself.
        copy.timeout = std::min(request.timeout.value_or(cap), cap);
        co_return co_await inner->exchange(copy, sink);
    }
};

// Holds what a request needs around it. Clients made here point at the fixture's clock and sleeper
// and share its transport, so attempts, time-outs and pauses add up over all the clients of one
// test until the test clears them.
class SendTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { service = new FakeService(); }
    static void TearDownTestSuite() {
        delete service;
        service = nullptr;
    }

    void SetUp() override {
        // The service outlives the single test, so plans and recorded requests left by the
        // previous one must go first; otherwise counts and requests().at(0) would refer to the
        // wrong test.
        service->reset();
        sleeper.clock = &clock;
        auto http = http_transport(runtime.blocking_executor());
        ASSERT_TRUE(http.has_value());
        transport->inner = std::move(*http);
        // The sink captures the fixture, so TearDown has to remove it before the fixture is
        // destroyed. The lock is there because lines may be written from the runtime's threads
        // while the test thread reads.
        set_debug_sink([this](std::string_view, std::string_view line) {
            std::lock_guard lock(log_mutex);
            log.emplace_back(line);
        });
    }
    void TearDown() override { set_debug_sink(nullptr); }

    // An empty base stands for the shared service. For the token, nullopt and an empty string
    // differ: nullopt leaves the client without a token, while an empty string sets one that is
    // malformed. The client holds plain pointers into the fixture and must not outlive the test.
    ApiClient client(std::string base = "", std::optional<std::string> token = kTestKey) {
        ApiClient c;
        c.base_url = base.empty() ? service->base_url() : base;
        c.http = transport;
        if (token) c.token.emplace(*token);
        c.source = CredentialSource::env;
        c.clock = &clock;
        c.sleeper = &sleeper;
        return c;
    }

    // Shorthand for the common call. A POST gets a small JSON body, and neither a time-out nor the
    // charged mark is set, so the request's defaults apply to both; tests that need them use
    // query_call instead.
    std::expected<UntypedAnswer, CliError> run(const ApiClient& c, Method method, std::string path, bool retry = false,
                                               bool anonymous = false) {
        SendRequest request;
        request.method = method;
        request.path = std::move(path);
        request.retry = retry;
        request.anonymous = anonymous;
        if (method == Method::post) request.body = R"({"query":"x"})";
        return run(c, std::move(request));
    }

    // Blocks the test thread until the coroutine has ended, so passing the client by reference is
    // enough even when it is a temporary.
    std::expected<UntypedAnswer, CliError> run(const ApiClient& c, SendRequest request) {
        return runtime.block_on(send(c, std::move(request)));
    }

    /// A query's call as its endpoint makes it: charged, allowed 90 s.
    static SendRequest query_call() {
        SendRequest call;
        call.method = Method::post;
        call.path = "/v1/query";
        call.body = R"({"query":"x"})";
        call.timeout = std::chrono::seconds(90);
        call.charged = true;
        return call;
    }

    // Joins the lines into one string, so that a single search for a token covers the whole log of
    // the test.
    std::string all_log() {
        std::lock_guard lock(log_mutex);
        std::string out;
        for (const auto& line : log) out += line + "\n";
        return out;
    }

    // Created once before the first test of the suite and deleted after the last, so base_url and
    // port stay the same in between.
    static FakeService* service;
    Runtime runtime{2};
    platform::ManualClock clock;
    RecordingSleeper sleeper;
    // Shared rather than owned by one client, because each client made by client() takes a
    // reference to the same transport.
    std::shared_ptr<ShorteningTransport> transport = std::make_shared<ShorteningTransport>();
    // Guards log, which the debug sink fills and all_log reads.
    std::mutex log_mutex;
    std::vector<std::string> log;
};

FakeService* SendTest::service = nullptr;

using std::chrono::milliseconds;

TEST_F(SendTest, SendsTheClientHeadersAndReturnsTheBody) {
    auto answer = run(client(), Method::get, "/v1/me", true);
    ASSERT_TRUE(answer.has_value()) << answer.error().display();
    EXPECT_TRUE(answer->is_json);
    EXPECT_THAT(answer->body, HasSubstr("u_fixture"));
    const auto got = service->requests().at(0);
    EXPECT_EQ(got.header("authorization"), std::string("Bearer ") + kTestKey);
    EXPECT_EQ(got.header("x-tessarin-client"), "tessarin-cli/0.1.1");
    EXPECT_EQ(got.header("user-agent"), "tessarin-cli/0.1.1");

    const std::string base = service->base_url();
    // The log has one line when the request goes out and one when its answer is in, so the first
    // two entries belong to this single exchange.
    EXPECT_EQ(log.at(0), "GET " + base + "/v1/me");
    // The duration comes out as 0ns because it is measured on the manual clock, which moves only
    // when the sleeper pauses, and a request that succeeds at once has no pause.
    EXPECT_EQ(log.at(1), "GET " + base + "/v1/me -> 200 OK in 0ns");
    EXPECT_THAT(all_log(), Not(HasSubstr(kTestKey)));
}

TEST_F(SendTest, AnonymousRequestsCarryNoCredential) {
    // The client has no token at all, so this also shows that an anonymous request skips the login
    // check that would otherwise end it with exit code 3.
    auto answer = run(client("", std::nullopt), Method::get, "/readyz", true, true);
    ASSERT_TRUE(answer.has_value());
    EXPECT_FALSE(answer->is_json);  // a 2xx answer is read whatever its type
    EXPECT_EQ(answer->body, "ok");
    EXPECT_FALSE(service->requests().at(0).header("authorization").has_value());
}

TEST_F(SendTest, RefusesMissingOrMalformedTokensBeforeConnecting) {
    struct Case {
        const char* name;
        std::optional<std::string> token;
        std::string base;
        const char* message;
    };
    // The first case is both without a token and on remote plain http. The missing token is
    // reported first, with exit code 3, and not the plain http refusal, which has exit code 2. The
    // 513-byte token is one byte over the limit.
    const Case cases[] = {
        {"no token, remote plain http", std::nullopt, "http://0.0.0.0:1", "not logged in"},
        {"513 bytes", std::string(513, 'a'), "", "is not valid"},
        {"empty", std::string(), "", "is not valid"},
        {"space", std::string("tsk abc"), "", "is not valid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto answer = run(client(c.base, c.token), Method::get, "/v1/me", true);
        ASSERT_FALSE(answer.has_value());
        EXPECT_EQ(answer.error().exit_code, 3);
        EXPECT_EQ(answer.error().code(), ErrorCode::unauthenticated);
        EXPECT_THAT(answer.error().message(), HasSubstr(c.message));
    }
    // All four cases together reached the transport zero times: the token is checked before a
    // connection is tried.
    EXPECT_EQ(transport->attempts, 0);
    // The other side of the length limit: 512 bytes are accepted and the request goes through.
    ASSERT_TRUE(run(client("", std::string(512, 'a')), Method::get, "/v1/me").has_value());
}

TEST_F(SendTest, PlainHttpCarriesCredentialsOnlyToThisMachine) {
    // 0.0.0.0 reaches this machine on Linux but is not a loopback host by the rule.
    const std::string remote = "http://0.0.0.0:" + std::to_string(service->port());
    auto refused = run(client(remote), Method::get, "/v1/me", true);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().exit_code, 2);
    EXPECT_EQ(refused.error().message(), "refusing to send your token over plain http to " + remote);
    SendRequest sign_in;
    sign_in.method = Method::post;
    sign_in.path = "/v1/auth/device";
    sign_in.body = "{}";
    sign_in.anonymous = true;
    // The request carries no token, but the sign-in mark brings it under the plain http rule as
    // well. The anonymous /readyz request below has no such mark and passes on the same address.
    sign_in.signs_in = true;
    auto device = run(client(remote, std::nullopt), sign_in);
    ASSERT_FALSE(device.has_value());
    EXPECT_EQ(device.error().exit_code, 2);
    EXPECT_EQ(transport->attempts, 0);

    EXPECT_TRUE(run(client(remote, std::nullopt), Method::get, "/readyz", true, true).has_value());
    // The setting must be exactly "1"; even a leading space makes it count as unset. The scoped
    // environment ends with each round, so the values are tried one at a time.
    for (const char* allow : {"true", "yes", " 1"}) {
        platform::FakeEnvironment env;
        env.set("TESSARIN_ALLOW_HTTP", allow);
        platform::ScopedEnvironment scoped(env);
        EXPECT_FALSE(run(client(remote), Method::get, "/v1/me").has_value()) << allow;
    }
    // Declared before the scope that uses it, so it is destroyed after it. From here to the end of
    // the test both the token and the sign-in request may go over plain http to the same address
    // that refused them above.
    platform::FakeEnvironment env;
    env.set("TESSARIN_ALLOW_HTTP", "1");
    platform::ScopedEnvironment scoped(env);
    EXPECT_TRUE(run(client(remote), Method::get, "/v1/me").has_value());
    EXPECT_TRUE(run(client(remote, std::nullopt), sign_in).has_value());
}

TEST_F(SendTest, TimeOutsByTheCallOrTheSetting) {
    // The answers do not matter here, only the time-outs the transport noted: the call's own 90 s,
    // then 15 s for a call that sets none, then 7 s because the client's setting goes before the
    // call's 90 s.
    run(client(), query_call());
    run(client(), Method::get, "/v1/me");
    ApiClient set = client();
    set.timeout = std::chrono::seconds(7);
    run(set, query_call());
    const std::vector<std::optional<milliseconds>> want{milliseconds(90'000), milliseconds(15'000),
                                                        milliseconds(7'000)};
    EXPECT_EQ(transport->timeouts, want);
    ApiClient huge = client();
    // This many seconds cannot be turned into a 64-bit count of milliseconds without overflow, so
    // the request succeeds only if the value is limited on the way to the transport.
    huge.timeout = std::chrono::seconds::max();
    EXPECT_TRUE(run(huge, Method::get, "/v1/me").has_value());
}

TEST_F(SendTest, RetriesRefusedConnectionsOnlyWhereAllowed) {
    std::string gone;
    {
        // The service lives only inside this block. Its address is kept, but after the closing
        // brace nothing listens there, which makes the next connection a refused one.
        FakeService closed;
        gone = closed.base_url();
    }
    auto get = run(client(gone), Method::get, "/v1/me", true);
    ASSERT_FALSE(get.has_value());
    // The first attempt plus two retries. The pauses double, 250 ms then 500 ms, and lie between
    // attempts, so the last failure is returned without a third pause.
    EXPECT_EQ(transport->attempts, 3);
    EXPECT_EQ(sleeper.pauses, (std::vector<milliseconds>{milliseconds(250), milliseconds(500)}));
    EXPECT_EQ(get.error().message(), "cannot reach " + gone + ": connection refused");
    EXPECT_EQ(get.error().hint(), "check your network, or --api-url / TESSARIN_API_URL");
    EXPECT_EQ(get.error().exit_code, 1);
    EXPECT_THAT(all_log(), HasSubstr("GET " + gone + "/v1/me failed: "));

    // The transport is shared by both clients, so its count has to start again for the POST.
    transport->attempts = 0;
    auto post = run(client(gone), Method::post, "/v1/query");
    ASSERT_FALSE(post.has_value());
    EXPECT_EQ(transport->attempts, 1);
    // With a refused connection nothing was sent, so even a POST gets the network hint and not the
    // warning that it may have arrived.
    EXPECT_EQ(post.error().hint(), "check your network, or --api-url / TESSARIN_API_URL");
}

TEST_F(SendTest, TimeOutsAreNotRepeatedAndSaySoByMethod) {
    // Far shorter than the 5 s delay of the planned answer, so the time-out comes first and the
    // test stays quick.
    transport->cap = milliseconds(150);
    Answer slow = Answer::json(200, "{}");
    slow.delay = std::chrono::seconds(5);
    service->plan("GET", "/v1/me", slow);
    auto get = run(client(), Method::get, "/v1/me", true);
    ASSERT_FALSE(get.has_value());
    // Retry is on, yet the service saw one request: a time-out is final where a refused connection
    // would be tried again.
    EXPECT_EQ(service->count("GET", "/v1/me"), 1u);
    // Names the 15 s the client asked for, not the 150 ms the test transport cut it to.
    EXPECT_EQ(get.error().message(), "no answer from " + service->base_url() + " within 15 s");
    EXPECT_THAT(*get.error().hint(), HasSubstr("raise --timeout"));

    service->plan("POST", "/v1/query", slow);
    // The call is marked as charged, which adds to the hint that the query may still be running.
    auto query = run(client(), query_call());
    ASSERT_FALSE(query.has_value());
    EXPECT_EQ(query.error().message(), "no answer from " + service->base_url() + " within 90 s");
    EXPECT_THAT(*query.error().hint(), HasSubstr("the request was sent; the query may still be running"));

    // A call that is not charged says only that it was sent.
    service->plan("POST", "/v1/query", slow);
    SendRequest plain = query_call();
    plain.charged = false;
    auto other = run(client(), std::move(plain));
    ASSERT_FALSE(other.has_value());
    EXPECT_EQ(other.error().hint(), "the request was sent; check the result before repeating it");
}

TEST_F(SendTest, GatewayErrorsAndFailedExchangesShareTwoRetries) {
    Answer reset;
    reset.delivery = Answer::Delivery::reset;
    // Closing after the first answer puts the reset on a fresh connection: a
    // reset on a reused one is a stale connection, which libcurl re-sends.
    Answer first = Answer::error(503, "upstream_unavailable", "first");
    first.headers = {{"Connection", "close"}};
    service->plan("GET", "/v1/me", first);
    service->plan("GET", "/v1/me", reset);
    // The third and last answer of the run: a gateway error, a reset and a gateway error draw on
    // the same two retries. With separate allowances the request would go on past this one, and
    // the message would not be "last".
    service->plan("GET", "/v1/me", Answer::error(503, "upstream_unavailable", "last"));
    auto answer = run(client(), Method::get, "/v1/me", true);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(service->count("GET", "/v1/me"), 3u);
    EXPECT_EQ(answer.error().message(), "last");
    EXPECT_EQ(answer.error().exit_code, 5);
    EXPECT_EQ(sleeper.pauses, (std::vector<milliseconds>{milliseconds(250), milliseconds(500)}));

    service->reset();
    // The same status 503 as above, but this code is not worth repeating, so one request is sent
    // although retry is on. The error code decides, not the status alone.
    service->plan("GET", "/v1/me", Answer::error(503, "billing_unavailable", "not on sale"));
    auto billing = run(client(), Method::get, "/v1/me", true);
    ASSERT_FALSE(billing.has_value());
    EXPECT_EQ(service->count("GET", "/v1/me"), 1u);
    EXPECT_EQ(billing.error().code(), ErrorCode::billing_unavailable);

    service->reset();
    // A gateway error that would be retried for a GET with retry on is returned at once here,
    // because the call does not allow retries.
    service->plan("POST", "/v1/query", Answer::error(502, "upstream_unavailable", "down"));
    EXPECT_FALSE(run(client(), Method::post, "/v1/query").has_value());
    EXPECT_EQ(service->count("POST", "/v1/query"), 1u);
}

TEST_F(SendTest, WaitsOutRateLimitsWithinTheBudget) {
    Answer first = Answer::error(429, "rate_limited", "slow down");
    first.headers = {{"Retry-After", "3"}};
    service->plan("POST", "/v1/query", first);
    service->plan("POST", "/v1/query", Answer::error(429, "rate_limited", "slow down"));
    service->plan("POST", "/v1/query", Answer::error(429, "rate_limited", "still"));
    ApiClient c = client();
    c.on_wait = print_err_line;
    ::testing::internal::CaptureStderr();
    // Retry is off, and the 429 answers are waited out all the same: the flag covers failed
    // exchanges and gateway errors, not rate limits. The third 429 is returned as the error.
    auto answer = run(c, Method::post, "/v1/query");
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().message(), "still");
    EXPECT_EQ(answer.error().exit_code, 5);
    EXPECT_EQ(service->count("POST", "/v1/query"), 3u);
    // The first pause is the 3 s from Retry-After. The second answer has no header, so the wait
    // follows the built-in steps of 2 s then 4 s; it is the second wait and takes 4 s, even though
    // the header replaced the first step.
    EXPECT_EQ(sleeper.pauses, (std::vector<milliseconds>{milliseconds(3000), milliseconds(4000)}));
    EXPECT_EQ(err, "waiting 3 s (rate limited)\nwaiting 4 s (rate limited)\n");
}

TEST_F(SendTest, RateLimitWaitsNeedRoomInTheBudget) {
    struct Case {
        const char* name;
        std::optional<std::string> retry_after;
        std::chrono::seconds budget;
        std::size_t attempts;
    };
    // A wait is made only if it fits the budget, and the limit is inclusive: 20 s does not fit 15
    // s, the built-in 2 s does not fit zero, and 15 s fits 15 s exactly.
    const Case cases[] = {
        {"wait beyond the budget", std::string("20"), std::chrono::seconds(15), 1},
        {"budget zero", std::nullopt, std::chrono::seconds(0), 1},
        {"wait exactly the budget", std::string("15"), std::chrono::seconds(15), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Also drops the second planned answer, which is left over after a case that ends with its
        // first attempt and would otherwise open the next case.
        service->reset();
        sleeper.pauses.clear();
        Answer limited = Answer::error(429, "rate_limited", "later");
        if (c.retry_after) limited.headers = {{"Retry-After", *c.retry_after}};
        service->plan("GET", "/v1/me", limited);
        // Ends the request after one wait, since a plain 500 is not retried even with retry on. A
        // count of 2 therefore means exactly one wait was made.
        service->plan("GET", "/v1/me", Answer::error(500, "internal", "after the wait"));
        ApiClient cl = client();
        cl.wait = c.budget;
        cl.on_wait = print_err_line;
        ::testing::internal::CaptureStderr();
        auto answer = run(cl, Method::get, "/v1/me", true);
        const std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_FALSE(answer.has_value());
        EXPECT_EQ(service->count("GET", "/v1/me"), c.attempts);
        EXPECT_EQ(err.empty(), c.attempts == 1);
    }
}

TEST_F(SendTest, WaitReasonsFollowTheCodeAndQuietKeepsTheWaits) {
    // Both answers have status 429; the words in the wait line come from the error code. No third
    // answer is planned, so the service's own one lets the request succeed.
    service->plan("GET", "/v1/me", Answer::error(429, "overloaded", "busy"));
    service->plan("GET", "/v1/me", Answer::error(429, "concurrency_limited", "busy"));
    ApiClient c = client();
    c.on_wait = print_err_line;
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(run(c, Method::get, "/v1/me").has_value());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "waiting 2 s (overloaded)\nwaiting 4 s (concurrency limited)\n");

    // A page without an error code is still waited out, on its status alone. The pause is 2 s
    // again because each request starts its own steps.
    Answer page = Answer::json(429, "<html>too many</html>");
    page.content_type = "text/html";
    service->plan("GET", "/v1/me", page);
    sleeper.pauses.clear();
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(run(client(), Method::get, "/v1/me").has_value());  // no one told
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(sleeper.pauses, std::vector<milliseconds>{milliseconds(2000)});
}

TEST_F(SendTest, BodyCapHoldsForEveryAnswer) {
    struct Case {
        const char* name;
        int status;
        std::size_t size;
        Answer::Delivery delivery;
        bool ok;
    };
    const std::size_t cap = MAX_BODY_BYTES;
    // A body sent whole has its length announced, while a chunked one shows its size only as it is
    // read, so the cap has to hold in both ways. The last case shows that an oversized error
    // answer is reported as too large and not as a 500.
    const Case cases[] = {
        {"exactly the cap", 200, cap, Answer::Delivery::whole, true},
        {"announced one more", 200, cap + 1, Answer::Delivery::whole, false},
        {"chunked one more", 200, cap + 1, Answer::Delivery::chunked, false},
        {"error answer one more", 500, cap + 1, Answer::Delivery::chunked, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Answer big;
        big.status = c.status;
        big.size = c.size;
        big.delivery = c.delivery;
        service->plan("GET", "/v1/me", big);
        auto answer = run(client(), Method::get, "/v1/me", true);
        ASSERT_EQ(answer.has_value(), c.ok);
        if (c.ok) {
            EXPECT_EQ(answer->body.size(), cap);
        } else {
            EXPECT_EQ(answer.error().message(),
                      "the answer from " + service->base_url() + " is larger than 16 MiB; not read");
            EXPECT_EQ(answer.error().exit_code, 1);
        }
    }
    EXPECT_EQ(service->count("GET", "/v1/me"), 4u);  // never retried
}

TEST_F(SendTest, OversizedHeadersAreSaidSoNotRetried) {
    struct Case {
        const char* name;
        std::size_t headers;
        std::size_t size;
    };
    // The cases reach different limits: the first by the size of a single header, the second by
    // the sum, since 40 headers of 9 KiB make 360 KiB although each one is small.
    const Case cases[] = {
        {"one header over 100 KiB", 1, 120 * 1024},
        {"many headers adding up to 360 KiB", 40, 9 * 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Answer answer = Answer::json(200, R"({"ok":true})");
        for (std::size_t i = 0; i < c.headers; ++i)
            answer.headers.emplace_back("x-padding-" + std::to_string(i), std::string(c.size, 'a'));
        service->plan("GET", "/v1/me", answer);
        auto got = run(client(), Method::get, "/v1/me", true);
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error().message(),
                  "the answer from " + service->base_url() + " came with headers too large to read");
        EXPECT_EQ(got.error().hint(), "that is not the Tessarin API's size: check `tessarin config get api_url`");
        EXPECT_EQ(got.error().exit_code, 1);
    }
    EXPECT_EQ(service->count("GET", "/v1/me"), 2u);  // an answer came: never retried
    // Large headers below the limits still pass.
    Answer fine = Answer::json(200, R"({"ok":true})");
    fine.headers.emplace_back("x-padding", std::string(90 * 1024, 'a'));
    service->plan("GET", "/v1/me", fine);
    EXPECT_TRUE(run(client(), Method::get, "/v1/me", true).has_value());
}

TEST_F(SendTest, CutBodiesAreFailedExchangesNotRetried) {
    // The status line and headers of a 200 arrive before the body breaks off, but a body that is
    // not complete makes the whole exchange a failure. As an answer had begun, the hint warns that
    // the request may have been sent.
    Answer cut = Answer::json(200, std::string(2000, ' '));
    cut.delivery = Answer::Delivery::cut_short;
    service->plan("DELETE", "/v1/keys/k1", cut);
    auto answer = run(client(), Method::del, "/v1/keys/k1");
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(service->count("DELETE", "/v1/keys/k1"), 1u);
    EXPECT_THAT(answer.error().message(), HasSubstr("cannot reach"));
    EXPECT_EQ(answer.error().hint(), "the request may have been sent; check the result before repeating it");
}

TEST_F(SendTest, RequestsWithoutRetryAreNeverSentTwice) {
    ASSERT_TRUE(run(client(), Method::get, "/v1/me", true).has_value());  // leaves a connection to reuse
    Answer reset;
    reset.delivery = Answer::Delivery::reset;
    service->plan("POST", "/v1/query", reset);
    auto answer = run(client(), Method::post, "/v1/query");
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(service->count("POST", "/v1/query"), 1u);
    EXPECT_EQ(answer.error().exit_code, 1);
    // The reused connection died under the request, which libcurl could not
    // send again: said in the client's words.
    EXPECT_EQ(answer.error().message(),
              "cannot reach " + service->base_url() + ": the connection closed before an answer came");
    EXPECT_THAT(*answer.error().hint(), HasSubstr("may have been sent"));
}

TEST_F(SendTest, RedirectsAreReportedNotFollowed) {
    // The message shows this target without its query and fragment, as just /sso/start.
    service->plan("GET", "/v1/me", Answer::redirect(302, "/sso/start?next=/v1/query#top"));
    auto answer = run(client(), Method::get, "/v1/me", true);
    ASSERT_FALSE(answer.has_value());
    // One request in all, so the redirect's target was not asked for.
    EXPECT_EQ(service->requests().size(), 1u);
    EXPECT_EQ(answer.error().message(),
              "the API answered with a redirect to /sso/start; tessarin does not follow redirects, and nothing was "
              "sent there");
    EXPECT_EQ(answer.error().exit_code, 1);
    EXPECT_FALSE(answer.error().show_code);
}

TEST_F(SendTest, ErrorAnswersMapToCodesAndExitCodes) {
    struct Case {
        const char* name;
        Answer answer;
        ErrorCode code;
        int exit;
        std::string message;
    };
    Answer old = Answer::error(426, "upgrade_required", "too old");
    old.headers = {{"X-Tessarin-Min-Cli", "0.3.0"}};
    Answer proxy = Answer::json(502, "<html><title>502 Bad Gateway</title><body>nginx</body></html>");
    proxy.content_type = "text/html";
    Answer empty = Answer::json(504, "");
    // An API error body gives the message and usually the code. A 401 is always read as
    // unauthenticated here, even when its body says internal. Without such a body the message is
    // built from the status: a proxy page adds its title, other text is quoted, and an empty body
    // leaves "HTTP 504 Gateway Timeout".
    const Case cases[] = {
        {"rejected key", Answer::error(401, "unauthenticated", "invalid key"), ErrorCode::unauthenticated, 3,
         "invalid key"},
        {"401 with another code", Answer::error(401, "internal", "no"), ErrorCode::unauthenticated, 3, "no"},
        {"too old", old, ErrorCode::upgrade_required, 6, "too old"},
        {"proxy page", proxy, ErrorCode::upstream_unavailable, 5,
         "HTTP 502 Bad Gateway: 502 Bad Gateway (not from the Tessarin API: a proxy answered)"},
        {"empty json 504", empty, ErrorCode::upstream_timeout, 5, "HTTP 504 Gateway Timeout"},
        {"not found page", Answer::json(404, R"({"detail":"Not Found"})"), ErrorCode::not_found, 1,
         R"(HTTP 404 Not Found: {"detail":"Not Found"})"},
        {"payment", Answer::error(402, "insufficient_credits", "top up"), ErrorCode::insufficient_credits, 4, "top up"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One plan for each request. The call goes out without retry, so the 502 and 504 cases
        // come straight back and do not ask for a second answer.
        service->plan("POST", "/v1/query", c.answer);
        auto answer = run(client(), Method::post, "/v1/query");
        ASSERT_FALSE(answer.has_value());
        EXPECT_EQ(answer.error().code(), c.code);
        EXPECT_EQ(answer.error().exit_code, c.exit);
        EXPECT_EQ(answer.error().message(), c.message);
    }
    service->plan("POST", "/v1/query", old);
    auto upgrade = run(client(), Method::post, "/v1/query");
    EXPECT_EQ(upgrade.error().hint(), "this tessarin is too old (minimum supported: 0.3.0); run `tessarin update`");
    // The version from the X-Tessarin-Min-Cli header ends up in two places, the hint for people
    // and the details for programs.
    EXPECT_EQ(upgrade.error().api().details, (nlohmann::ordered_json{{"min_cli", "0.3.0"}}));
    service->plan("POST", "/v1/query", Answer::error(401, "unauthenticated", "invalid key"));
    auto rejected = run(client(), Method::post, "/v1/query");
    // The hint names the environment variable because client() marks the token's source as the
    // environment.
    EXPECT_THAT(*rejected.error().hint(), HasSubstr("TESSARIN_API_KEY was rejected"));
}

TEST_F(SendTest, AnEchoedTokenIsMaskedEverywhere) {
    // Puts the token in each part of an error that can reach the user: message, hint, a detail's
    // value and a list inside the details.
    nlohmann::ordered_json doc;
    doc["error"] = {{"code", "forbidden"},
                    {"message", std::string("key ") + kTestKey + " is revoked"},
                    {"hint", std::string("create a new one instead of ") + kTestKey},
                    {"details", {{"key", kTestKey}, {"list", {kTestKey}}}}};
    service->plan("GET", "/v1/me", Answer::json(403, doc.dump()));
    auto answer = run(client(), Method::get, "/v1/me", true);
    ASSERT_FALSE(answer.has_value());
    // The mask keeps the first eight characters and puts an ellipsis in place of the rest, so a
    // user can still tell which key is meant.
    const std::string mask = std::string(kTestKey).substr(0, 8) + "\u2026";
    EXPECT_EQ(answer.error().message(), "key " + mask + " is revoked");
    EXPECT_EQ(answer.error().hint(), "create a new one instead of " + mask);
    const std::string details = answer.error().api().details->value().dump();
    EXPECT_THAT(details, Not(HasSubstr(kTestKey)));
    EXPECT_THAT(details, HasSubstr("tsk_live"));
    EXPECT_THAT(all_log(), Not(HasSubstr(kTestKey)));
    EXPECT_THAT(answer.error().shown_message(), Not(HasSubstr(kTestKey)));

    // A request sent without the credential: its error is masked all the same.
    service->plan("GET", "/readyz", Answer::error(503, "overloaded", std::string("busy for ") + kTestKey));
    // The client holds the token although this request does not send it, so the masking has to go
    // by the client's token and not by the header.
    auto anonymous = run(client(), Method::get, "/readyz", false, true);
    ASSERT_FALSE(anonymous.has_value());
    EXPECT_EQ(anonymous.error().message(), "busy for " + mask);

    // A 2xx answer read as a value: every string and member name, at any depth.
    nlohmann::ordered_json me = {{"id", std::string("u_") + kTestKey},
                                 {"email", std::string(kTestKey) + "@example.com"},
                                 {"deep", {{"list", {std::string("a ") + kTestKey}}}},
                                 {kTestKey, 1}};
    service->plan("GET", "/v1/me", Answer::json(200, me.dump()));
    // Goes through get_json because masking a parsed value is a step of its own: it has to reach
    // nested lists and member names too. Comparing ordered_json also compares the order of
    // members, so the masked name must stay in its place.
    auto value = runtime.block_on(get_json(client(), SendRequest{Method::get, "/v1/me", {}, false, true, false, {}}));
    ASSERT_TRUE(value.has_value()) << value.error().message();
    EXPECT_EQ(
        *value,
        nlohmann::ordered_json(
            {{"id", "u_" + mask}, {"email", mask + "@example.com"}, {"deep", {{"list", {"a " + mask}}}}, {mask, 1}}));
}

// A streamed answer takes the same road as every other: checks, headers,
// error answers and their masking.
TEST_F(SendTest, AStreamedAnswerSharesTheRequestProcedure) {
    // Streams one ask and appends each piece to the caller's string. The references captured stay
    // valid because block_on returns only when the stream has ended.
    const auto streamed = [this](const ApiClient& c, std::string& body) {
        SendRequest call;
        call.method = Method::post;
        call.path = "/v1/ask";
        call.body = R"({"text":"q"})";
        call.event_stream = true;
        call.timeout = std::chrono::seconds(300);
        return runtime.block_on(stream(c, std::move(call), [&body](std::string_view piece) { body += piece; }));
    };
    std::string body;
    auto refused = streamed(client("", std::nullopt), body);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().exit_code, 3);
    EXPECT_TRUE(service->requests().empty());

    Answer events;
    events.content_type = "text/event-stream";
    events.delivery = Answer::Delivery::events;
    // The reader gets the bytes as they came, with the "data: " prefixes and blank lines; stream
    // does not take the events apart.
    events.events = {"data: {\"a\":1}\n\n", "data: {\"b\":2}\n\n"};
    service->plan("POST", "/v1/ask", events);
    ASSERT_TRUE(streamed(client(), body).has_value());
    EXPECT_EQ(body, "data: {\"a\":1}\n\ndata: {\"b\":2}\n\n");
    // Kept in a variable because got refers to an element inside it.
    const auto received = service->requests();
    const auto& got = received.back();
    EXPECT_EQ(got.header("accept"), "text/event-stream");
    EXPECT_EQ(got.header("authorization"), std::string("Bearer ") + kTestKey);
    EXPECT_EQ(got.header("x-tessarin-client"), client_identification());
    EXPECT_EQ(got.body, R"({"text":"q"})");
    EXPECT_EQ(transport->timeouts.back(), milliseconds(300'000));

    service->plan("POST", "/v1/ask", Answer::error(503, "overloaded", std::string("busy for ") + kTestKey));
    body.clear();
    auto failed = streamed(client(), body);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().code(), ErrorCode::overloaded);
    EXPECT_EQ(failed.error().message(), "busy for " + std::string(kTestKey).substr(0, 8) + "\u2026");
    // The body of an error answer is turned into the error and does not reach the reader.
    EXPECT_TRUE(body.empty());
    // Sent once, whatever the answer.
    EXPECT_EQ(service->count("POST", "/v1/ask"), 2u);
}

/// Answers with a streamed body cut into the pieces given, handed over from
/// a blocking thread as libcurl hands over what it reads.
struct PiecesTransport final : Transport {
    // Must be set before exchange runs; the pieces are handed over on this executor, away from the
    // coroutine that reads them.
    asio::any_io_executor blocking;
    std::vector<std::string> pieces;

    asio::awaitable<std::expected<void, TransportFailure>> exchange(const HttpRequest&, ResponseSink& sink) override {
        using Ended = std::expected<void, TransportFailure>;
        // Capturing the sink by reference works because the coroutine waits here until the
        // blocking call has returned.
        co_return co_await run_blocking<Ended>(blocking, [this, &sink]() -> Ended {
            ResponseHead head;
            head.status = 200;
            head.headers = {{"content-type", "text/event-stream"}};
            bool going = sink.on_head(head);
            // Once the sink returns false, the short-circuit keeps the remaining pieces from it.
            // The stop is then reported as a failed exchange.
            for (const std::string& piece : pieces) going = going && sink.on_data(piece);
            if (!going) return std::unexpected(TransportFailure{});
            return {};
        });
    }
};

// The reader takes what came while it was busy as one piece: bytes that are
// joined, and buffers that are handed back for the pieces to come, lose
// nothing and change no order, whether the pieces are a few bytes or larger
// than all that may wait.
TEST_F(SendTest, AStreamedBodyReachesTheReaderWholeAndInOrder) {
    auto cut = std::make_shared<PiecesTransport>();
    cut->blocking = runtime.blocking_executor();
    std::string expected;
    // Every thousandth piece is large, from 300,999 to 305,999 bytes, six in all; the others have
    // 1 to 9 bytes. The mix makes many small pieces pile up behind a large one.
    for (std::size_t i = 0; i < 6000; ++i) {
        const std::size_t size = i % 1000 == 999 ? 300'000 + i : 1 + i % 9;
        std::string piece;
        // The starting letter moves on with each piece: the first three are "a", "bc" and "cde".
        // Lost, doubled or swapped pieces therefore change the text and not just its length.
        for (std::size_t at = 0; at < size; ++at) piece += static_cast<char>('a' + (i + at) % 26);
        expected += piece;
        cut->pieces.push_back(std::move(piece));
    }
    ApiClient c = client();
    // Replaces the fixture's transport for this client, so the fake service takes no part in this
    // test.
    c.http = cut;
    SendRequest call;
    call.method = Method::post;
    call.path = "/v1/ask";
    call.body = R"({"text":"q"})";
    call.event_stream = true;
    // Copied before call is moved into the first stream.
    SendRequest cancelled = call;
    std::string body;
    auto streamed = runtime.block_on(stream(c, std::move(call), [&body](std::string_view piece) { body += piece; }));
    ASSERT_TRUE(streamed.has_value()) << streamed.error().message();
    EXPECT_EQ(body.size(), expected.size());
    EXPECT_TRUE(body == expected);  // not printed: megabytes

    // Raised while a piece is read, the cancel flag ends the ask before the next one.
    cancelled.cancel = std::make_shared<std::atomic<bool>>(false);
    // A second reference to the same flag, taken before the request is moved away, so the reader
    // can still raise it.
    const auto flag = cancelled.cancel;
    std::size_t reads = 0;
    auto stopped = runtime.block_on(stream(c, std::move(cancelled), [&](std::string_view) {
        ++reads;
        flag->store(true);
    }));
    ASSERT_FALSE(stopped.has_value());
    // Thousands of pieces were still to come, but the reader is not called again once the flag is
    // up.
    EXPECT_EQ(reads, 1u);
}

TEST_F(SendTest, UntrustedCertificatesAreRefused) {
    const auto cert = fake::make_self_signed_certificate();
    FakeService::Options options;
    options.cert_pem = cert.cert_pem;
    options.key_pem = cert.key_pem;
    // A service of its own with a self-signed certificate, which no authority the client knows has
    // signed.
    FakeService tls(options);
    auto answer = run(client(tls.base_url()), Method::get, "/v1/me", true);
    ASSERT_FALSE(answer.has_value());
    EXPECT_THAT(answer.error().message(), HasSubstr("cannot reach " + tls.base_url() + ": TLS error ("));
    EXPECT_THAT(answer.error().message(), HasSubstr("certificate"));
    EXPECT_EQ(answer.error().exit_code, 1);
    // The handshake fails before anything is sent, so the token never left the client.
    EXPECT_TRUE(tls.requests().empty());
}

TEST_F(SendTest, GetJsonReadsOneValue) {
    struct Case {
        const char* name;
        std::string body;
        std::string content_type;
        bool ok;
    };
    // The body must hold exactly one JSON value: white space after it is fine and null counts as a
    // value, but an empty body, a second value or HTML is refused, whatever its content type says.
    const Case cases[] = {
        {"object and a line break", "{\"a\":1}\n", "application/json", true},
        {"null", "null", "application/json", true},
        {"empty", "", "application/json", false},
        {"two objects", "{}{}", "application/json", false},
        {"html labelled json", "<html></html>", "application/json", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Answer answer = Answer::json(200, c.body);
        answer.content_type = c.content_type;
        service->plan("GET", "/v1/usage", answer);
        SendRequest request{Method::get, "/v1/usage?period=day&limit=30", {}, false, true, false, {}};
        auto value = runtime.block_on(get_json(client(), std::move(request)));
        ASSERT_EQ(value.has_value(), c.ok);
        if (!c.ok) {
            // The message names the path with its query, exactly as the caller gave it.
            EXPECT_THAT(value.error().message(), HasSubstr("unexpected response from /v1/usage?period=day&limit=30: "));
            EXPECT_THAT(*value.error().hint(), HasSubstr("the answer is not JSON"));
        }
    }
    // The query also reaches the service unchanged, with neither "?" nor "&" escaped.
    EXPECT_EQ(service->requests().back().target, "/v1/usage?period=day&limit=30");
}

}  // namespace
}  // namespace tessarin::api
