#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/env.hpp"
#include "protocol/error.hpp"
#include "protocol/json_value.hpp"
#include "src/api/endpoints.hpp"
#include "src/api/errors.hpp"
#include "src/api/request.hpp"
#include "src/api/send.hpp"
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

using test_support::kTestKey;

/// Pauses cost nothing here.
struct NoSleeper final : Sleeper {
    asio::awaitable<void> sleep(Duration) override { co_return; }
};

/// The real transport with time-outs cut short, or a failure put in place
/// of the exchange.
struct TestTransport final : Transport {
    std::shared_ptr<Transport> inner;
    std::chrono::milliseconds cap{10'000};
    std::optional<TransportFailure> inject;
    int injected = 0;

    asio::awaitable<std::expected<void, TransportFailure>> exchange(const HttpRequest& request,
                                                                    ResponseSink& sink) override {
        if (inject) {
            ++injected;
            co_return std::unexpected(*inject);
        }
        HttpRequest copy = request;
        copy.timeout = std::min(request.timeout.value_or(cap), cap);
        co_return co_await inner->exchange(copy, sink);
    }
};

struct Expected {
    std::string message;
    std::optional<std::string> hint;
    std::uint8_t exit;
    ErrorCode code;
    bool shown;
    std::string details = "";  // compact JSON; empty: none
};

class ErrorAnswersTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { service = new FakeService(); }
    static void TearDownTestSuite() {
        delete service;
        service = nullptr;
    }
    void SetUp() override {
        service->reset();
        auto http = http_transport(runtime.blocking_executor());
        ASSERT_TRUE(http.has_value());
        transport->inner = std::move(*http);
    }

    ApiClient client(std::string base = "", std::optional<CredentialSource> source = CredentialSource::env,
                     std::string token = kTestKey) {
        ApiClient c;
        c.base_url = base.empty() ? service->base_url() : base;
        c.http = transport;
        c.token.emplace(std::move(token));
        c.source = source;
        c.wait = std::chrono::seconds(0);
        c.sleeper = &sleeper;
        c.wall_clock = [] { return std::int64_t{1'800'000'000}; };
        return c;
    }

    CliError fail(const ApiClient& c, Method method, std::string path, bool retry = false, bool charged = false,
                  std::chrono::seconds timeout = kOrdinaryTimeout) {
        SendRequest request;
        request.method = method;
        request.path = std::move(path);
        request.retry = retry;
        request.charged = charged;
        request.timeout = timeout;
        if (method == Method::post) request.body = R"({"query":"x"})";
        auto answer = runtime.block_on(send(c, std::move(request)));
        EXPECT_FALSE(answer.has_value());
        if (answer) return CliError::internal(Text::plain("unexpected success"));
        return std::move(answer.error());
    }

    static void check(const CliError& error, const Expected& want) {
        EXPECT_EQ(error.message(), want.message);
        EXPECT_EQ(error.hint(), want.hint);
        EXPECT_EQ(error.exit_code, want.exit);
        EXPECT_EQ(error.code(), want.code);
        EXPECT_EQ(error.show_code, want.shown);
        const auto& details = error.api().details;
        EXPECT_EQ(details ? details->value().dump() : std::string(), want.details);
    }

    static FakeService* service;
    Runtime runtime{2};
    NoSleeper sleeper;
    std::shared_ptr<TestTransport> transport = std::make_shared<TestTransport>();
};

FakeService* ErrorAnswersTest::service = nullptr;

Answer page(int status, std::string content_type, std::string body) {
    Answer answer;
    answer.status = status;
    answer.content_type = std::move(content_type);
    answer.body = std::move(body);
    return answer;
}

Answer with_header(Answer answer, std::string name, std::string value) {
    answer.headers.emplace_back(std::move(name), std::move(value));
    return answer;
}

TEST_F(ErrorAnswersTest, RecordedExchangesGiveExactErrors) {
    const std::string proxy = " (not from the Tessarin API: a proxy answered)";
    const std::string rejected_env =
        "TESSARIN_API_KEY was rejected (invalid or revoked): set a valid key, or unset it and run `tessarin login`";
    struct Case {
        const char* name;
        Answer answer;
        Expected want;
    };
    // Far longer than any message: shown in part, with its length. Its last
    // characters tell a cut at characters from one at bytes.
    const std::string huge = std::string(999, 'x') + "\u00e9\u00e9" + std::string(2'000'000, 'y');
    const std::string huge_shown = std::string(999, 'x') + "\u00e9\u2026 (the first 1000 of 2001001 characters)";
    const std::vector<Case> cases = {
        {"400 service error",
         Answer::error(400, "invalid_request", "bad query"),
         {"bad query", std::nullopt, 2, ErrorCode::invalid_request, true}},
        {"a service message and hint of megabytes",
         Answer::json(400,
                      R"({"error":{"code":"invalid_request","message":")" + huge + R"(","hint":")" + huge + R"("}})"),
         {huge_shown, huge_shown, 2, ErrorCode::invalid_request, true}},
        {"401 rejected key from the environment",
         Answer::error(401, "unauthenticated", "invalid key"),
         {"invalid key", rejected_env, 3, ErrorCode::unauthenticated, true}},
        {"401 naming internal becomes unauthenticated",
         Answer::error(401, "internal", "nope"),
         {"nope", rejected_env, 3, ErrorCode::unauthenticated, true}},
        {"401 expired key keeps the service hint aside",
         Answer::json(401, R"({"error":{"code":"key_expired","message":"expired","hint":"make a new one"}})"),
         {"expired", "TESSARIN_API_KEY has expired: set a newer key, or unset it and run `tessarin login`", 3,
          ErrorCode::key_expired, true, R"({"server_hint":"make a new one"})"}},
        {"402",
         Answer::error(402, "insufficient_credits", "no credits"),
         {"no credits", std::nullopt, 4, ErrorCode::insufficient_credits, true}},
        {"403 naming rate_limited becomes forbidden",
         Answer::error(403, "rate_limited", "no"),
         {"no", std::nullopt, 3, ErrorCode::forbidden, true}},
        {"403 subscription required hides the code",
         Answer::json(
             403, R"({"error":{"code":"forbidden","message":"plan","details":{"reason":"subscription_required"}}})"),
         {"plan", "this needs the Plus or Pro plan: subscribe on the Account page (https://tessarin.example/account)",
          3, ErrorCode::forbidden, false, R"({"reason":"subscription_required"})"}},
        {"effort above the plan with a service hint",
         Answer::json(
             400,
             R"({"error":{"code":"effort_not_allowed","message":"too much","hint":"ask less","details":{"max_effort":"deep"}}})"),
         {"too much",
          "name a lower effort: this credential goes up to `deep`, and `tessarin whoami` shows its limits (ask less)",
          4, ErrorCode::effort_not_allowed, true, R"({"max_effort":"deep"})"}},
        {"effort bounds in credits",
         Answer::json(
             400,
             R"({"error":{"code":"invalid_request","message":"effort","details":{"max_credits":500,"min_credits":30}}})"),
         {"effort",
          "an effort is a level, or from 30 to 500 credits on this credential; `tessarin whoami` shows its limits", 2,
          ErrorCode::invalid_request, true, R"({"max_credits":500,"min_credits":30})"}},
        {"credits that are no whole number give no effort hint",
         Answer::json(400, R"({"error":{"code":"invalid_request","message":"effort","details":{"max_credits":2.5}}})"),
         {"effort", std::nullopt, 2, ErrorCode::invalid_request, true, R"({"max_credits":2.5})"}},
        {"404 page that is JSON of another shape",
         Answer::json(404, R"({"detail":"Not Found"})"),
         {R"(HTTP 404 Not Found: {"detail":"Not Found"})", std::nullopt, 1, ErrorCode::not_found, true}},
        {"409", Answer::error(409, "conflict", "taken"), {"taken", std::nullopt, 1, ErrorCode::conflict, true}},
        {"error document as a one-element array",
         Answer::json(409, R"([{"code":"conflict","message":"taken"}])"),
         {"taken", std::nullopt, 1, ErrorCode::conflict, true}},
        {"error document followed by text",
         Answer::json(409, R"({"error":{"code":"conflict","message":"taken"}} x)"),
         {R"(HTTP 409 Conflict: {"error":{"code":"conflict","message":"taken"}} x)", std::nullopt, 1,
          ErrorCode::conflict, true}},
        {"413 page",
         page(413, "text/html", "<h1>Too big</h1>"),
         {"HTTP 413 Payload Too Large: Too big" + proxy, std::nullopt, 2, ErrorCode::payload_too_large, true}},
        {"426 with the minimum version",
         with_header(Answer::json(426, R"({"error":{"code":"upgrade_required","message":"old","details":{"x":1}}})"),
                     "x-tessarin-min-cli", "0.3.0"),
         {"old", "this tessarin is too old (minimum supported: 0.3.0); run `tessarin update`", 6,
          ErrorCode::upgrade_required, true, R"({"min_cli":"0.3.0"})"}},
        {"426 page without the header",
         page(426, "", ""),
         {"HTTP 426 Upgrade Required" + proxy, "this tessarin is too old; run `tessarin update`", 6,
          ErrorCode::upgrade_required, true}},
        {"429 with retry-after",
         with_header(Answer::error(429, "rate_limited", "slow down"), "retry-after", "30"),
         {"slow down", "retry after 30 s", 5, ErrorCode::rate_limited, true, R"({"retry_after":30})"}},
        {"500 plain text",
         page(500, "text/plain", "oops\n  it broke"),
         {"HTTP 500 Internal Server Error: oops it broke" + proxy, std::nullopt, 1, ErrorCode::internal, true}},
        {"502 proxy page",
         page(502, "text/html", "<html><head><title>502 Bad Gateway</title></head></html>"),
         {"HTTP 502 Bad Gateway: 502 Bad Gateway" + proxy,
          "the API is not reachable right now: try again in a moment, or run `tessarin doctor`", 5,
          ErrorCode::upstream_unavailable, true}},
        {"503 empty JSON page",
         page(503, "application/json", ""),
         {"HTTP 503 Service Unavailable",
          "the API is not reachable right now: try again in a moment, or run `tessarin doctor`", 5,
          ErrorCode::upstream_unavailable, true}},
        {"504 empty body",
         page(504, "application/json", ""),
         {"HTTP 504 Gateway Timeout",
          "the API took too long to answer: try again in a moment; a query may still have been charged, so check "
          "`tessarin usage` before repeating it",
          5, ErrorCode::upstream_timeout, true}},
        {"error document missing its message is a page",
         Answer::json(400, R"({"error":{"code":"invalid_request"}})"),
         {R"(HTTP 400 Bad Request: {"error":{"code":"invalid_request"}})", std::nullopt, 2, ErrorCode::invalid_request,
          true}},
        {"a code this client does not know",
         Answer::error(400, "brand_new_code", "new"),
         {"new", std::nullopt, 1, ErrorCode::unknown, true}},
        {"a compressed page is described, not shown",
         with_header(page(502, "text/html", std::string("\x1f\x8b\x08\x00\xff\xfe\x80\x01", 8)), "content-encoding",
                     "gzip"),
         {"HTTP 502 Bad Gateway: a body of 8 bytes in the content encoding `gzip`, not text" + proxy,
          "the API is not reachable right now: try again in a moment, or run `tessarin doctor`", 5,
          ErrorCode::upstream_unavailable, true}},
        {"a compressed body that happens to be UTF-8",
         with_header(page(500, "application/json", "x"), "Content-Encoding", "br"),
         {"HTTP 500 Internal Server Error: a body of 1 byte in the content encoding `br`, not text", std::nullopt, 1,
          ErrorCode::internal, true}},
        {"a body that is not text at all, in no encoding",
         page(500, "application/octet-stream", std::string("\xff\x00\xfd", 3)),
         {"HTTP 500 Internal Server Error: a body of 3 bytes that is not text" + proxy, std::nullopt, 1,
          ErrorCode::internal, true}},
        {"a page in another charset is shown, its bytes that are not UTF-8 replaced",
         page(403, "text/html; charset=iso-8859-1",
              "<html><head><title>Zugriff f\xfcr Benutzer verweigert</title></head><body>\xa9 Proxy</body></html>"),
         {"HTTP 403 Forbidden: Zugriff f\xef\xbf\xbdr Benutzer verweigert" + proxy, std::nullopt, 3,
          ErrorCode::forbidden, true}},
        {"an identity encoding is text",
         with_header(page(500, "text/plain", "oops"), "content-encoding", "identity"),
         {"HTTP 500 Internal Server Error: oops" + proxy, std::nullopt, 1, ErrorCode::internal, true}},
        {"599 page",
         page(599, "text/html", ""),
         {"HTTP 599 <unknown status code>" + proxy, std::nullopt, 1, ErrorCode::internal, true}},
        {"302 redirect",
         Answer::redirect(302, "/sso/start?next=/v1/query#top"),
         {"the API answered with a redirect to /sso/start; tessarin does not follow redirects, and nothing was sent "
          "there",
          "if that is the API's address, set it with --api-url or `tessarin config set api_url`", 1,
          ErrorCode::internal, false}},
        {"redirect to a URL with user information",
         with_header(page(307, "", ""), "location", "https://alice:s3cret@sso.example.test/start?x=1"),
         {"the API answered with a redirect to https://***@sso.example.test/start; tessarin does not follow "
          "redirects, and nothing was sent there",
          "if that is the API's address, set it with --api-url or `tessarin config set api_url`", 1,
          ErrorCode::internal, false}},
        {"301 nowhere",
         with_header(page(301, "", ""), "retry-after", "5"),
         {"the API answered with a redirect without saying where; tessarin does not follow redirects",
          "if that is the API's address, set it with --api-url or `tessarin config set api_url`", 1,
          ErrorCode::internal, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service->plan("GET", "/v1/me", c.answer);
        check(fail(client(), Method::get, "/v1/me"), c.want);
    }
}

TEST_F(ErrorAnswersTest, CredentialHintsNameTheSource) {
    struct Case {
        std::optional<CredentialSource> source;
        const char* code;
        std::string hint;
    };
    const std::vector<Case> cases = {
        {CredentialSource::keychain, "unauthenticated",
         "the credential from the OS keychain was rejected (invalid or revoked): run `tessarin login`, or set "
         "TESSARIN_API_KEY"},
        {CredentialSource::file, "key_expired",
         "the credential from the credentials file has expired: run `tessarin login`"},
        {std::nullopt, "unauthenticated",
         "the API key was rejected: check it, or run `tessarin login` to sign in with the browser"},
    };
    for (const auto& c : cases) {
        service->plan("GET", "/v1/me", Answer::error(401, c.code, "no"));
        EXPECT_EQ(fail(client("", c.source), Method::get, "/v1/me").hint(), c.hint);
    }
}

TEST_F(ErrorAnswersTest, EchoedTokensAreMaskedWhateverTheirLength) {
    const std::string body_of =
        R"({"error":{"code":"invalid_request","message":"key TOKEN is bad","hint":"drop TOKEN","details":{"seen":["TOKEN"]}}})";
    struct Case {
        std::string token;
        std::string mask;
    };
    const std::vector<Case> cases = {
        {kTestKey, "tsk_live\u2026"}, {"abc123", "\u2026"}, {"abcdefgh", "abcdefgh\u2026"}};
    for (const auto& c : cases) {
        std::string body = replace_all(body_of, "TOKEN", c.token);
        service->plan("GET", "/v1/me", Answer::json(400, body));
        const CliError error = fail(client("", CredentialSource::env, c.token), Method::get, "/v1/me");
        EXPECT_EQ(error.message(), "key " + c.mask + " is bad");
        EXPECT_EQ(error.hint(), "drop " + c.mask);
        EXPECT_EQ(error.api().details->value().dump(), "{\"seen\":[\"" + c.mask + "\"]}");
    }
}

/// Every piece of 8 characters of `token` that reaches past its first 8,
/// which its mask shows, and which `text` holds.
std::vector<std::string> leaked_pieces(std::string_view text, std::string_view token) {
    std::vector<std::string> found;
    for (std::size_t at = 1; at + 8 <= token.size(); ++at) {
        if (text.find(token.substr(at, 8)) != std::string_view::npos) found.emplace_back(token.substr(at, 8));
    }
    return found;
}

TEST_F(ErrorAnswersTest, APageCutThroughATokenShowsNoMoreOfItThanItsMask) {
    const std::string proxy = " (not from the Tessarin API: a proxy answered)";
    // A 30-character key after 91 characters: the cut at 120 went through it.
    const std::string key = "tsk_live_abcdefghijklmnopqrstu";
    ASSERT_EQ(key.size(), 30u);
    service->plan("GET", "/v1/me", page(502, "text/html", std::string(90, 'p') + " " + key + " and the rest"));
    CliError error = fail(client("", CredentialSource::env, key), Method::get, "/v1/me");
    EXPECT_EQ(error.message(),
              "HTTP 502 Bad Gateway: " + std::string(90, 'p') + " tsk_live\u2026 and the rest" + proxy);
    // Masked before the cut: what follows the mask comes into the 120.
    service->plan("GET", "/v1/me", page(502, "text/html", "key " + key + " " + std::string(200, 'q')));
    error = fail(client("", CredentialSource::env, key), Method::get, "/v1/me");
    EXPECT_EQ(error.message(), "HTTP 502 Bad Gateway: key tsk_live\u2026 " + std::string(120 - 4 - 9 - 1, 'q') + proxy);
    // Wherever the cut falls, in a title or a whole page, HTML or JSON of
    // another shape, and with the key split by a character the terminal text
    // drops (which would join it again after the cut).
    const std::string split_key = key.substr(0, 14) + "\u202e" + key.substr(14);
    for (std::size_t before = 60; before <= 125; ++before) {
        for (const std::string& planted : {key, split_key}) {
            SCOPED_TRACE(before);
            const std::string words = std::string(before, 'w') + planted + "!" + std::string(40, 'z');
            for (const Answer& answer : {page(502, "text/html", "<title>" + words + "</title>"),
                                         page(404, "text/html", "<p>" + words + "</p>"),
                                         Answer::json(404, R"({"detail":")" + words + R"("})")}) {
                service->plan("GET", "/v1/me", answer);
                error = fail(client("", CredentialSource::env, key), Method::get, "/v1/me");
                EXPECT_THAT(leaked_pieces(error.message(), key), ::testing::IsEmpty()) << error.message();
            }
        }
    }
    // A short page keeps its words; a cut that leaves only what a mask shows leaves it.
    service->plan("GET", "/v1/me", page(404, "text/html", std::string(112, 'p') + key));
    EXPECT_EQ(fail(client("", CredentialSource::env, key), Method::get, "/v1/me").message(),
              "HTTP 404 Not Found: " + std::string(112, 'p') + "tsk_live" + proxy);
}

TEST_F(ErrorAnswersTest, ATokenSplitByAControlCharacterIsMaskedInEveryTextOfTheError) {
    // The service's texts are cleaned before the token is looked for, the
    // strings and member names of the details as much as message and hint.
    const std::string body =
        R"({"error":{"code":"invalid_request","message":"key tsk_li\u001bve_0123456789abcdefghijklmnopqrstuv is bad",)"
        R"("hint":"drop tsk_live_0123\u0007456789abcdefghijklmnopqrstuv",)"
        R"("details":{"seen":["tsk_live_0123456789\u009babcdefghijklmnopqrstuv",{"deep":"tsk_live_0123456789abcdefghijklmn\u202eopqrstuv"}],)"
        R"("tsk_live_0123456789abcdefghij\u0000klmnopqrstuv":1}}})";
    service->plan("GET", "/v1/me", Answer::json(400, body));
    const CliError error = fail(client(), Method::get, "/v1/me");
    EXPECT_EQ(error.message(), "key tsk_live\u2026 is bad");
    EXPECT_EQ(error.hint(), "drop tsk_live\u2026");
    ASSERT_TRUE(error.api().details);
    EXPECT_EQ(error.api().details->value().dump(),
              "{\"seen\":[\"tsk_live\u2026\",{\"deep\":\"tsk_live\u2026\"}],\"tsk_live\u2026\":1}");
}

TEST_F(ErrorAnswersTest, AnAnswerOfAnotherShapeDoesNotQuoteTheToken) {
    // A 2xx answer that does not read may be quoted in the error.
    service->plan("GET", "/v1/me",
                  Answer::json(200, std::string(R"({"id":")") + kTestKey + R"(","limits":")" + kTestKey + R"("})"));
    auto me_answer = runtime.block_on(me(client()));
    ASSERT_FALSE(me_answer.has_value());
    const auto& error = me_answer.error();
    EXPECT_THAT(leaked_pieces(error.message(), kTestKey), ::testing::IsEmpty()) << error.message();
    EXPECT_THAT(leaked_pieces(error.hint().value_or(""), kTestKey), ::testing::IsEmpty());
    EXPECT_THAT(error.message(), HasSubstr("\"tsk_live\u2026\""));
}

TEST_F(ErrorAnswersTest, OversizedBodiesAreRefused) {
    Answer big = Answer::json(200, "");
    big.size = MAX_BODY_BYTES + 1;
    service->plan("GET", "/v1/me", big);
    check(fail(client(), Method::get, "/v1/me"),
          {"the answer from " + service->base_url() + " is larger than 16 MiB; not read",
           "that is not the Tessarin API's size: check `tessarin config get api_url`", 1, ErrorCode::internal, false});
}

TEST_F(ErrorAnswersTest, TransportFailuresSayWhatHappenedAndWhetherItWasSent) {
    const std::string unreachable_hint = "check your network, or --api-url / TESSARIN_API_URL";
    // Name resolution, put in place of the exchange.
    TransportFailure dns;
    dns.kind = TransportFailure::Kind::dns;
    dns.causes = {"dns error", "Couldn't resolve host name", "Could not resolve host: api.nowhere.test"};
    dns.while_connecting = true;
    transport->inject = dns;
    check(
        fail(client("https://api.nowhere.test"), Method::post, "/v1/query"),
        {"cannot reach https://api.nowhere.test: DNS lookup failed", unreachable_hint, 1, ErrorCode::internal, false});
    // A break after the request went out: it may have been sent.
    TransportFailure broke;
    broke.kind = TransportFailure::Kind::transfer;
    broke.causes = {"error sending request", "Failure when receiving data from the peer"};
    transport->inject = broke;
    check(fail(client("https://api.example.test"), Method::del, "/v1/keys/k1"),
          {"cannot reach https://api.example.test: Failure when receiving data from the peer",
           "the request may have been sent; check the result before repeating it", 1, ErrorCode::internal, false});
    // The connection closed under the request before any answer: the
    // client's words, not the HTTP library's, for every method.
    broke.causes = {"error sending request", "Send failure: Broken pipe"};
    broke.closed_unanswered = true;
    transport->inject = broke;
    const std::string closed = "cannot reach https://api.example.test: the connection closed before an answer came";
    check(fail(client("https://api.example.test"), Method::post, "/v1/query", false, true),
          {closed,
           "the request may have been sent; the query may still be running or charged: check `tessarin usage` "
           "before repeating it",
           1, ErrorCode::internal, false});
    check(fail(client("https://api.example.test"), Method::get, "/v1/me"),
          {closed, unreachable_hint, 1, ErrorCode::internal, false});
    transport->inject.reset();

    std::string gone;
    {
        FakeService closed;
        gone = closed.base_url();
    }
    check(fail(client(gone), Method::post, "/v1/query"),
          {"cannot reach " + gone + ": connection refused", unreachable_hint, 1, ErrorCode::internal, false});

    // The TLS refusal runs before the short time cap below, so a slow handshake under the
    // sanitizers is never mistaken for a time-out.
    const auto cert = fake::make_self_signed_certificate();
    FakeService::Options options;
    options.cert_pem = cert.cert_pem;
    options.key_pem = cert.key_pem;
    FakeService tls(options);
    const CliError refused = fail(client(tls.base_url()), Method::post, "/v1/query");
    EXPECT_THAT(refused.message(), HasSubstr("cannot reach " + tls.base_url() + ": TLS error ("));
    EXPECT_EQ(refused.hint(), unreachable_hint);
    EXPECT_EQ(refused.exit_code, 1);

    transport->cap = std::chrono::milliseconds(150);
    Answer slow = Answer::json(200, "{}");
    slow.delay = std::chrono::seconds(5);
    service->plan("POST", "/v1/steps/check", slow);
    check(fail(client(), Method::post, "/v1/steps/check", false, true, std::chrono::seconds(90)),
          {"no answer from " + service->base_url() + " within 90 s",
           "the request was sent; the query may still be running or charged: check `tessarin usage` before "
           "repeating it",
           1, ErrorCode::internal, false});
}

// A proxy's refusal of the tunnel: nothing reached the service, whatever the
// method, and only a gateway's trouble is worth another try.
TEST_F(ErrorAnswersTest, ARefusedTunnelNamesTheProxysAnswerAndIsNotRepeated) {
    struct Case {
        std::uint16_t status;
        int tries;
    };
    for (const Case& c : {Case{407, 1}, Case{403, 1}, Case{502, 3}}) {
        SCOPED_TRACE(c.status);
        TransportFailure refused;
        refused.kind = TransportFailure::Kind::proxy_refused;
        refused.proxy_status = c.status;
        refused.while_connecting = true;
        refused.causes = {"proxy refused the tunnel", "Failure when receiving data from the peer",
                          "CONNECT tunnel failed, response " + std::to_string(c.status)};
        transport->inject = refused;
        const Expected want{
            "cannot reach https://api.example.test: CONNECT tunnel failed, response " + std::to_string(c.status),
            "check your network, or --api-url / TESSARIN_API_URL", 1, ErrorCode::internal, false};
        transport->injected = 0;
        check(fail(client("https://api.example.test"), Method::get, "/v1/me", true), want);
        EXPECT_EQ(transport->injected, c.tries);
        check(fail(client("https://api.example.test"), Method::post, "/v1/query", false, true), want);
    }
}

// Out of sockets or memory is this machine's limit, not the network's; a
// charged request that had gone out is said to be so.
TEST_F(ErrorAnswersTest, ALimitOfTheMachineIsNamedNotTheNetwork) {
    const std::string files =
        "too many open files: the system, or a limit set on this process (ulimit -n), allows no more";
    const std::string limit_hint = "close other programs or raise the limit, then run the command again";
    struct Case {
        const char* name;
        int os_errno;
        bool while_connecting;
        bool charged;
        std::string message;
        std::string hint;
    };
    const Case cases[] = {
        {"no socket for a query", EMFILE, true, true, files, limit_hint},
        {"none in the system either", ENFILE, true, false, files, limit_hint},
        {"out of memory after the query went out", ENOMEM, false, true,
         "out of memory: the system, or a limit set on this process (ulimit -v), gave no more",
         "the request may have been sent; the query may still be running or charged: check `tessarin usage` "
         "before repeating it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TransportFailure failure;
        failure.kind = c.while_connecting ? TransportFailure::Kind::connect : TransportFailure::Kind::transfer;
        failure.os_errno = c.os_errno;
        failure.while_connecting = c.while_connecting;
        failure.causes = {"error trying to connect", "Couldn't connect to server"};
        transport->inject = failure;
        check(fail(client("https://api.example.test"), Method::post, "/v1/query", false, c.charged),
              {c.message, c.hint, 1, ErrorCode::internal, false});
    }
}

TEST(PlainHttpGuard, RefusesWhatItCannotReadAndRemoteHosts) {
    platform::FakeEnvironment env;
    platform::ScopedEnvironment scoped(env);
    for (const char* base :
         {"not a url", "http://10.0.0.5", "http://[::ffff:127.0.0.1]", "http://localhost.evil.test"}) {
        auto refused = check_plain_http(base);
        ASSERT_FALSE(refused.has_value()) << base;
        EXPECT_EQ(refused.error().message(), std::string("refusing to send your token over plain http to ") + base);
        EXPECT_EQ(refused.error().exit_code, 2);
    }
    for (const char* base :
         {"https://api.example.test", "http://127.8.9.10:8080", "http://api.localhost", "http://[::1]"})
        EXPECT_TRUE(check_plain_http(base).has_value()) << base;
    env.set("TESSARIN_ALLOW_HTTP", "1");
    EXPECT_TRUE(check_plain_http("http://10.0.0.5").has_value());
    EXPECT_FALSE(check_plain_http("not a url").has_value());
}

}  // namespace
}  // namespace tessarin::api
