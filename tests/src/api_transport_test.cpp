/*
 * Checks the HTTP transport over real sockets: against a fake service on this machine, a TLS
 * variant of it and a listener posing as a proxy. The tests build a transport, hand it a request
 * and a sink, and block on the exchange. They then compare three views: the returned success or
 * failure, what the sink collected, and what the service or proxy received. The fixture's tests
 * share one service, so its state is reset before each test, and an answer has to be planned
 * before the exchange that should get it. Environment changes must be in place before the
 * transport is made.
 */
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include <asio/post.hpp>
#include <asio/this_coro.hpp>

#include "src/api/request.hpp"
#include "src/api/transport.hpp"
#include "platform/env.hpp"
#include "src/base/runtime.hpp"
#include "tests/fake_service/service.hpp"
#include "tests/fake_service/test_cert.hpp"
#include "tests/support/recording_listener.hpp"

namespace tessarin::api {
namespace {

using fake::Answer;
using fake::FakeService;

/// Keeps what arrives; can be told to stop at the head.
struct Collector final : ResponseSink {
    ResponseHead head;
    std::string body;
    int chunks = 0;
    // When set, on_head returns false, which the transport reports as a failure of kind stopped.
    bool stop_at_head = false;

    bool on_head(const ResponseHead& h) override {
        head = h;
        return !stop_at_head;
    }
    // Counts deliveries as well as keeping the bytes, because the streaming test must tell two
    // arrivals from one joined block.
    bool on_data(std::string_view chunk) override {
        body.append(chunk);
        ++chunks;
        return true;
    }
};

// The service is started once and shared by the tests of this fixture, while the runtime is an
// ordinary member and so is new for each test. A test must not rely on requests or plans left by
// another.
class TransportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { service = new FakeService(); }
    static void TearDownTestSuite() {
        delete service;
        service = nullptr;
    }
    void SetUp() override { service->reset(); }

    // Overwrites any user agent in the passed options, so the tests can expect one fixed value. If
    // creation fails, the failure is recorded and a null pointer comes back.
    std::shared_ptr<Transport> make(CurlOptions options = {}) {
        options.user_agent = client_identification();
        auto made = make_curl_transport(runtime.blocking_executor(), std::move(options));
        EXPECT_TRUE(made.has_value());
        return made.value_or(nullptr);
    }

    // An empty base means the shared service. Its address is plain http, so the permission has to
    // be set here, or the transport would refuse the request with invalid_request.
    HttpRequest get(std::string path, std::string base = "") {
        HttpRequest request;
        request.url = (base.empty() ? service->base_url() : base) + path;
        request.allow_plain_http = true;
        request.timeout = std::chrono::seconds(5);
        return request;
    }

    // Blocks the test thread until the coroutine has finished, which is why the request and the
    // sink can be passed by reference from the caller's stack.
    std::expected<void, TransportFailure> run(Transport& transport, const HttpRequest& request, Collector& sink) {
        return runtime.block_on(transport.exchange(request, sink));
    }

    static FakeService* service;
    Runtime runtime{2};
};

FakeService* TransportTest::service = nullptr;

TEST_F(TransportTest, ReadsHeadAndBodyAndSendsHeadersAsGiven) {
    auto transport = make();
    Answer answer = Answer::json(200, R"({"ok":true})");
    answer.headers = {{"Retry-After", "7"}, {"X-Tessarin-Min-Cli", "0.2.0"}};
    service->plan("POST", "/v1/query", answer);
    HttpRequest request = get("/v1/query?x=1");
    request.method = Method::post;
    request.headers.emplace_back("x-tessarin-client", client_identification());
    request.headers.emplace_back("authorization", "Bearer tsk_secret", true);
    request.headers.emplace_back("content-type", "application/json");
    request.body = R"({"query":"x"})";
    Collector sink;
    ASSERT_TRUE(run(*transport, request, sink).has_value());
    EXPECT_EQ(sink.head.status, 200);
    EXPECT_EQ(sink.body, R"({"ok":true})");
    EXPECT_EQ(sink.head.content_length, sink.body.size());
    bool saw_retry_after = false;
    // The name is compared in its exact case, so the loop also checks that the transport hands
    // header names on as the service wrote them.
    for (const auto& [name, value] : sink.head.headers)
        if (name == "Retry-After") saw_retry_after = value == "7";
    EXPECT_TRUE(saw_retry_after);

    const auto log = service->requests();
    ASSERT_EQ(log.size(), 1u);
    const auto& got = log[0];
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.target, "/v1/query?x=1");
    EXPECT_EQ(got.body, R"({"query":"x"})");
    EXPECT_EQ(got.header("authorization"), "Bearer tsk_secret");
    EXPECT_EQ(got.header("user-agent"), "tessarin-cli/0.1.1");
    EXPECT_EQ(got.header("x-tessarin-client"), "tessarin-cli/0.1.1");
    EXPECT_EQ(got.header("content-type"), "application/json");
    EXPECT_FALSE(got.header("accept-encoding").has_value());  // the body cap counts real bytes
    // libcurl can add Expect: 100-continue to a POST by itself and then hold the body back for an
    // interim answer; the transport must keep that header out.
    EXPECT_FALSE(got.header("expect").has_value());
}

// libcurl labels a POST as application/x-www-form-urlencoded when no content type is given, so the
// transport has to suppress that header for a request that sets none.
TEST_F(TransportTest, PostWithoutBodyCarriesNoFormContentType) {
    auto transport = make();
    HttpRequest request = get("/v1/auth/logout");
    request.method = Method::post;
    Collector sink;
    ASSERT_TRUE(run(*transport, request, sink).has_value());
    EXPECT_EQ(sink.head.status, 204);
    EXPECT_FALSE(service->requests().at(0).header("content-type").has_value());
}

TEST_F(TransportTest, DeleteIsSentAsDelete) {
    auto transport = make();
    HttpRequest request = get("/v1/keys/k_1");
    request.method = Method::del;
    Collector sink;
    ASSERT_TRUE(run(*transport, request, sink).has_value());
    EXPECT_EQ(service->count("DELETE", "/v1/keys/k_1"), 1u);
}

// A redirect counts as a completed exchange: the result holds a value and the sink sees the 302.
// The target is on the same service, so following it would show up as a second entry in the log.
TEST_F(TransportTest, NeverFollowsRedirects) {
    auto transport = make();
    service->plan("GET", "/v1/me", Answer::redirect(302, service->base_url() + "/v1/keys"));
    Collector sink;
    ASSERT_TRUE(run(*transport, get("/v1/me"), sink).has_value());
    EXPECT_EQ(sink.head.status, 302);
    EXPECT_EQ(service->requests().size(), 1u);
}

// Requests that may go again and charged ones with a body alike: a batch of
// queries is one connection.
TEST_F(TransportTest, ReusesTheConnection) {
    HttpRequest query = get("/v1/query");
    query.method = Method::post;
    query.body = R"({"query":"x"})";
    query.repeatable = false;
    for (const HttpRequest& request : {get("/v1/me"), query}) {
        service->reset();
        // A new transport for each kind of request, so the connection being reused was opened by
        // that same kind.
        auto transport = make();
        for (int i = 0; i < 3; ++i) {
            Collector sink;
            ASSERT_TRUE(run(*transport, request, sink).has_value());
        }
        const auto log = service->requests();
        ASSERT_EQ(log.size(), 3u);
        // The client's port stands for its connection: equal ports mean that the three requests
        // went over one.
        EXPECT_EQ(log[0].remote_port, log[1].remote_port) << request.url;
        EXPECT_EQ(log[1].remote_port, log[2].remote_port) << request.url;
        EXPECT_EQ(log[2].body, request.body.value_or("")) << request.url;
    }
}

// A transfer handle goes from one exchange to the next: nothing of the
// earlier one's method, headers, body or settings carries over.
TEST_F(TransportTest, AnExchangeTakesNothingFromTheOneBefore) {
    auto transport = make();
    HttpRequest post = get("/v1/query");
    post.method = Method::post;
    post.headers.emplace_back("x-first", "1");
    post.body = R"({"query":"x"})";
    post.repeatable = false;
    HttpRequest del = get("/v1/keys/k1");
    del.method = Method::del;
    del.headers.emplace_back("x-first", "1");
    for (const HttpRequest& first : {post, del}) {
        service->reset();
        // The outcome of the first exchange is discarded, since only what it might leave on the
        // handle matters.
        Collector sink;
        (void)run(*transport, first, sink);
        service->reset();
        Collector plain;
        ASSERT_TRUE(run(*transport, get("/v1/me"), plain).has_value()) << first.url;
        const auto log = service->requests();
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.back().method, "GET");
        EXPECT_EQ(log.back().target, "/v1/me");
        EXPECT_EQ(log.back().body, "");
        EXPECT_FALSE(log.back().header("x-first").has_value());
    }
}

// A request its task awaits alone runs on the awaiting worker, after the
// tasks queued before it have started; any other goes to the blocking pool.
TEST_F(TransportTest, ARequestAwaitedAloneRunsOnTheWorker) {
    Runtime sole{1, 1};
    auto made = make_curl_transport(sole.blocking_executor(), {});
    ASSERT_TRUE(made.has_value());
    // Records, at the moment the head arrives, which thread runs the transfer and whether the task
    // queued earlier had started.
    struct Where final : ResponseSink {
        std::thread::id thread;
        bool queued_started = false;
        const std::atomic<bool>* started = nullptr;
        bool on_head(const ResponseHead&) override {
            thread = std::this_thread::get_id();
            queued_started = started->load();
            return true;
        }
        bool on_data(std::string_view) override { return true; }
    };
    for (const bool alone : {true, false}) {
        HttpRequest request = get("/v1/me");
        request.caller_waits = alone;
        // Atomic because the posted task sets it while the sink may read it from a thread of the
        // blocking pool.
        std::atomic<bool> started{false};
        Where where;
        where.started = &started;
        // Returns the thread on which the coroutine continues after the exchange, for comparison
        // with the thread that ran the sink. The lambda captures nothing; its reference parameters
        // stay valid because block_on returns only when the coroutine is done.
        const auto worker = sole.block_on([](Transport& transport, const HttpRequest& request, Where& where,
                                             std::atomic<bool>& started) -> asio::awaitable<std::thread::id> {
            // Queued just before the exchange. If the transfer started at once on this worker,
            // without letting the queue move, the flag would still be false when the head arrives.
            asio::post(co_await asio::this_coro::executor, [&started] { started = true; });
            auto result = co_await transport.exchange(request, where);
            EXPECT_TRUE(result.has_value());
            co_return std::this_thread::get_id();
        }(**made, request, where, started));
        // One check covers both cases: the threads must be equal when the request is awaited alone
        // and different when it is not.
        EXPECT_EQ(where.thread == worker, alone);
        // With the blocking pool the posted task and the transfer can run side by side, so their
        // order is not fixed and is not checked.
        if (alone) {
            EXPECT_TRUE(where.queued_started);
        }
    }
}

// Clears the permission that get() sets. The empty log shows that the request is turned down
// before anything reaches the service.
TEST_F(TransportTest, RefusesPlainHttpUnlessAllowed) {
    auto transport = make();
    HttpRequest request = get("/v1/me");
    request.allow_plain_http = false;
    Collector sink;
    auto result = run(*transport, request, sink);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, TransportFailure::Kind::invalid_request);
    EXPECT_TRUE(service->requests().empty());
}

// The name must lead to the service on this machine, while the Host header keeps the name and port
// as written in the address.
TEST_F(TransportTest, PinsLocalhostNamesToLoopback) {
    auto transport = make();
    Collector sink;
    const std::string base = "http://api.localhost:" + std::to_string(service->port());
    ASSERT_TRUE(run(*transport, get("/readyz", base), sink).has_value());
    EXPECT_EQ(sink.body, "ok");
    EXPECT_EQ(service->requests().at(0).header("host"), "api.localhost:" + std::to_string(service->port()));
}

TEST_F(TransportTest, ReportsEachKindOfFailedExchange) {
    auto transport = make();
    struct Case {
        const char* name;
        Answer answer;
        TransportFailure::Kind kind;
        bool head_received;
        /// Closed after the request went out, before any answer.
        bool closed;
    };
    // The delay of 3 s is far beyond the 200 ms limit set below, so the time-out comes first.
    Answer slow = Answer::json(200, "{}");
    slow.delay = std::chrono::seconds(3);
    Answer reset;
    reset.delivery = Answer::Delivery::reset;
    // Breaks off within a body of 1000 bytes, so that the head arrives but the transfer cannot
    // complete.
    Answer cut = Answer::json(200, std::string(1000, 'x'));
    cut.delivery = Answer::Delivery::cut_short;
    const Case cases[] = {
        {"time-out", slow, TransportFailure::Kind::timeout, false, false},
        {"reset", reset, TransportFailure::Kind::transfer, false, true},
        {"cut short", cut, TransportFailure::Kind::transfer, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service->plan("GET", "/v1/me", c.answer);
        HttpRequest request = get("/v1/me");
        request.timeout = std::chrono::milliseconds(200);
        Collector sink;
        auto result = run(*transport, request, sink);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind, c.kind) << result.error().text();
        EXPECT_EQ(result.error().head_received, c.head_received);
        EXPECT_EQ(result.error().closed_unanswered, c.closed);
        EXPECT_FALSE(result.error().while_connecting);
        EXPECT_FALSE(result.error().causes.empty());
    }
}

TEST_F(TransportTest, ConnectionRefusedHappensWhileConnecting) {
    auto transport = make();
    std::string base;
    {
        // Started only to obtain a port. It is destroyed at the end of this block, which leaves an
        // address that refuses connections.
        FakeService gone;
        base = gone.base_url();
    }
    Collector sink;
    auto result = run(*transport, get("/v1/me", base), sink);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, TransportFailure::Kind::connect);
    EXPECT_TRUE(result.error().connection_refused());
    EXPECT_TRUE(result.error().while_connecting);
}

TEST_F(TransportTest, StopsWhenTheSinkSaysSoOrWhenCancelled) {
    auto transport = make();
    {
        Collector sink;
        sink.stop_at_head = true;
        auto result = run(*transport, get("/v1/me"), sink);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind, TransportFailure::Kind::stopped);
        EXPECT_TRUE(sink.body.empty());
    }
    {
        HttpRequest request = get("/v1/me");
        // The flag is already true when the exchange begins, so this covers cancelling before the
        // transfer rather than in the middle of it.
        request.cancel = std::make_shared<std::atomic<bool>>(true);
        Collector sink;
        auto result = run(*transport, request, sink);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind, TransportFailure::Kind::cancelled);
    }
}

TEST_F(TransportTest, StreamsEventsAsTheyArrive) {
    auto transport = make();
    HttpRequest request = get("/v1/ask");
    request.method = Method::post;
    request.headers.emplace_back("accept", "text/event-stream");
    Answer stream;
    stream.content_type = "text/event-stream";
    stream.delivery = Answer::Delivery::events;
    stream.events = {"event: a\ndata: 1\n\n", "event: b\ndata: 2\n\n"};
    // The pause keeps the two events from arriving as one block; without it the check for at least
    // two chunks could fail.
    stream.event_gap = std::chrono::milliseconds(20);
    service->plan("POST", "/v1/ask", stream);
    Collector sink;
    ASSERT_TRUE(run(*transport, request, sink).has_value());
    EXPECT_EQ(sink.body, "event: a\ndata: 1\n\nevent: b\ndata: 2\n\n");
    EXPECT_GE(sink.chunks, 2);
    EXPECT_FALSE(sink.head.content_length.has_value());
}

/// The service on https with a certificate of its own, and a request for it.
struct TlsService {
    static FakeService::Options serving(const fake::TestCertificate& cert) {
        FakeService::Options options;
        options.cert_pem = cert.cert_pem;
        options.key_pem = cert.key_pem;
        return options;
    }
    HttpRequest me() const {
        HttpRequest request;
        request.url = service.base_url() + "/v1/me";
        request.timeout = std::chrono::seconds(5);
        return request;
    }

    // Must stay declared before the service: members are initialised in this order, and the
    // service is started with this certificate.
    fake::TestCertificate cert = fake::make_self_signed_certificate();
    FakeService service{serving(cert)};
};

TEST(TransportTls, RefusesAnUntrustedCertificateAndAcceptsATrustedOne) {
    const TlsService tls;
    const auto& cert = tls.cert;
    const auto& service = tls.service;
    Runtime runtime{1};
    const HttpRequest request = tls.me();
    {
        // No extra root is given, so the self-signed certificate cannot be verified.
        auto transport = make_curl_transport(runtime.blocking_executor(), {}).value();
        Collector sink;
        auto result = runtime.block_on(transport->exchange(request, sink));
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind, TransportFailure::Kind::tls);
        EXPECT_TRUE(result.error().while_connecting);
        EXPECT_NE(result.error().text().find("certificate"), std::string::npos) << result.error().text();
        EXPECT_TRUE(service.requests().empty());
    }
    {
        CurlOptions trusted;
        // A self-signed certificate is its own issuer, so giving it as a root is enough to verify
        // it.
        trusted.ca_pem = cert.cert_pem;
        auto transport = make_curl_transport(runtime.blocking_executor(), trusted).value();
        Collector sink;
        ASSERT_TRUE(runtime.block_on(transport->exchange(request, sink)).has_value());
        EXPECT_EQ(sink.head.status, 200);
        EXPECT_EQ(service.requests().size(), 1u);
    }
}

// The roots a person points OpenSSL's tools at are the client's too: a
// certificate file, a folder of hashed names, or both.
TEST(TransportTls, TrustsTheRootsOfSslCertFileAndSslCertDir) {
    const TlsService tls;
    const auto& cert = tls.cert;
    // The process id keeps test processes running at the same time out of each other's folders.
    const auto dir = std::filesystem::temp_directory_path() / ("tessarin-roots-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "folder");
    std::ofstream(dir / "root.pem") << cert.cert_pem;
    // In a certificate folder OpenSSL finds a root by a file name derived from its subject's hash,
    // so the same certificate is stored under that name here.
    std::ofstream(dir / "folder" / cert.hashed_name) << cert.cert_pem;
    struct Case {
        std::vector<std::pair<std::string, std::string>> vars;
        bool trusted;
    };
    const std::string file = (dir / "root.pem").string();
    const std::string folder = (dir / "folder").string();
    const std::vector<Case> cases = {
        {{{"SSL_CERT_FILE", file}}, true},
        {{{"SSL_CERT_DIR", folder}}, true},
        {{{"SSL_CERT_FILE", file}, {"SSL_CERT_DIR", folder}}, true},
        {{{"SSL_CERT_FILE", (dir / "missing.pem").string()}}, false},
        {{{"SSL_CERT_FILE", ""}, {"SSL_CERT_DIR", ""}}, false},
        {{{"SSL_CERT_DIR", dir.string()}}, false},  // the file is there, but not by its hashed name
    };
    Runtime runtime{1};
    const HttpRequest request = tls.me();
    for (const auto& c : cases) {
        platform::FakeEnvironment env;
        for (const auto& [name, value] : c.vars) env.set(name, value);
        platform::ScopedEnvironment scoped(env);
        auto transport = make_curl_transport(runtime.blocking_executor(), {}).value();
        Collector sink;
        auto result = runtime.block_on(transport->exchange(request, sink));
        const std::string label = c.vars.front().first + "=" + c.vars.front().second;
        if (c.trusted) {
            // GoogleTest evaluates the streamed text only when the check fails, so error() is not
            // called on a successful result.
            EXPECT_TRUE(result.has_value()) << label << ": " << result.error().text();
        } else {
            ASSERT_FALSE(result.has_value()) << label;
            EXPECT_EQ(result.error().kind, TransportFailure::Kind::tls) << label;
        }
    }
    std::filesystem::remove_all(dir);
}

/// Sets the proxy variables libcurl reads to `url` until it ends.
class ProxyVariables {
public:
    // Changes the real process environment, because libcurl reads the proxy settings from there
    // and not from FakeEnvironment. The last argument makes setenv replace a value that is already
    // set.
    explicit ProxyVariables(const std::string& url) {
        for (const char* name : kNames) ::setenv(name, url.c_str(), 1);
    }
    ~ProxyVariables() {
        for (const char* name : kNames) ::unsetenv(name);
    }
    // A copy would unset the variables at its own end while the original still needs them.
    ProxyVariables(const ProxyVariables&) = delete;
    ProxyVariables& operator=(const ProxyVariables&) = delete;

private:
    // The upper-case HTTP_PROXY is absent because libcurl reads that one only in lower case.
    static constexpr const char* kNames[] = {"http_proxy", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"};
};

// Plain http reaches only this machine and goes there direct, credential and
// all; https keeps the proxy, which sees no more than a tunnel's address.
TEST(TransportProxy, PlainHttpGoesDirectAndHttpsThroughTheProxy) {
    test_support::RecordingListener proxy;
    const ProxyVariables variables(proxy.url());
    Runtime runtime{1};
    FakeService plain;
    HttpRequest request;
    request.url = plain.base_url() + "/v1/me";
    request.allow_plain_http = true;
    request.timeout = std::chrono::seconds(5);
    request.headers.emplace_back("authorization", "Bearer tsk_secret", true);
    auto transport = make_curl_transport(runtime.blocking_executor(), {}).value();
    Collector sink;
    ASSERT_TRUE(runtime.block_on(transport->exchange(request, sink)).has_value());
    EXPECT_EQ(plain.count("GET", "/v1/me"), 1u);
    // No connection at all may reach the proxy, since this request carries a credential in clear
    // text.
    EXPECT_EQ(proxy.connections(), 0) << proxy.received();

    const TlsService tls;
    Collector tunnelled;
    // The listener opens no tunnel, so failure is expected here; the point is what the proxy was
    // sent.
    EXPECT_FALSE(runtime.block_on(transport->exchange(tls.me(), tunnelled)).has_value());
    EXPECT_TRUE(tls.service.requests().empty());
    // The space after the port ends the match, so that a longer port beginning with the same
    // digits is not accepted.
    EXPECT_TRUE(proxy.received().starts_with("CONNECT 127.0.0.1:" + std::to_string(tls.service.port()) + " "))
        << proxy.received();
}

// A proxy that refuses the tunnel has answered the CONNECT itself: nothing
// reached the service, and only a gateway's trouble may pass by itself.
TEST(TransportProxy, ARefusedTunnelIsTheProxysAnswerBeforeAnythingWasSent) {
    struct Case {
        const char* status_line;
        std::uint16_t status;
        bool retry;
    };
    const Case cases[] = {
        {"407 Proxy Authentication Required", 407, false},
        {"403 Forbidden", 403, false},
        {"502 Bad Gateway", 502, true},
    };
    Runtime runtime{1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status_line);
        test_support::RecordingListener proxy(std::string("HTTP/1.1 ") + c.status_line +
                                              "\r\nProxy-Authenticate: Basic realm=\"office\"\r\n"
                                              "Content-Length: 0\r\nConnection: close\r\n\r\n");
        const ProxyVariables variables(proxy.url());
        HttpRequest request;
        request.method = Method::post;
        request.url = "https://127.0.0.1:9/v1/query";
        request.body = R"({"query":"x"})";
        // Marked as not repeatable, yet the 502 case must still be worth retrying: the refusal
        // came before the request itself was sent.
        request.repeatable = false;
        request.timeout = std::chrono::seconds(5);
        auto transport = make_curl_transport(runtime.blocking_executor(), {}).value();
        Collector sink;
        auto result = runtime.block_on(transport->exchange(request, sink));
        ASSERT_FALSE(result.has_value());
        const TransportFailure& failure = result.error();
        EXPECT_EQ(failure.kind, TransportFailure::Kind::proxy_refused) << failure.text();
        EXPECT_EQ(failure.proxy_status, c.status);
        EXPECT_TRUE(failure.while_connecting);
        EXPECT_FALSE(failure.closed_unanswered);
        EXPECT_EQ(failure.worth_retrying(), c.retry);
        EXPECT_EQ(failure.causes.back(), "CONNECT tunnel failed, response " + std::to_string(c.status));
        EXPECT_TRUE(proxy.received().starts_with("CONNECT 127.0.0.1:9 ")) << proxy.received();
    }
}

// libcurl takes a time-out of 0 as no limit, so zero and negative durations become 1 ms instead.
// Ordinary values pass unchanged, 1500 ms as 1500, and the largest duration must give the largest
// long rather than wrap.
TEST(TransportLimits, TimeOutsSaturate) {
    using std::chrono::milliseconds;
    EXPECT_EQ(saturating_millis(milliseconds(1500)), 1500);
    EXPECT_EQ(saturating_millis(milliseconds(0)), 1);
    EXPECT_EQ(saturating_millis(milliseconds(-5)), 1);
    EXPECT_EQ(saturating_millis(milliseconds::max()), std::numeric_limits<long>::max());
}

}  // namespace
}  // namespace tessarin::api
