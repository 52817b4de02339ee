// Signing in and out against the local test service, with the keychain in
// memory and the waits on a clock that moves only when the login sleeps.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/env.hpp"
#include "protocol/error.hpp"
#include "src/api/log.hpp"
#include "src/auth/credential.hpp"
#include "src/base/runtime.hpp"
#include "src/commands/login.hpp"
#include "src/session/settings.hpp"
#include "tests/fake_service/service.hpp"
#include "tests/src/service_for_tests.hpp"
#include "tests/src/stream_capture.hpp"
#include "tests/support/fake_keychain.hpp"
#include "tests/support/needs.hpp"

namespace tessarin::commands::login {
namespace {

namespace fs = std::filesystem;
using fake::Answer;
using fake::FakeService;
using protocol::ErrorCode;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

/// Sleeps that move the clock at once and are remembered, in seconds.
struct SteppingSleeper final : Sleeper {
    explicit SteppingSleeper(platform::ManualClock& clock) : clock(clock) {}
    // Completes without suspending. Because the clock has already moved when the caller resumes, a
    // deadline measured on it comes nearer by the full pause, and a ten-minute wait costs no real
    // time.
    asio::awaitable<void> sleep(Duration duration) override {
        clock.advance(duration);
        // The cast cuts fractions of a second off, so the recorded lists hold whole seconds.
        slept.push_back(std::chrono::duration_cast<std::chrono::seconds>(duration).count());
        co_return;
    }
    platform::ManualClock& clock;
    std::vector<long long> slept;
};

// Builds the service's answer to the device request. The default `complete` address carries the
// user code, which lets tests tell it apart from the plain address when they look at what was
// printed or opened.
std::string device_answer(std::uint32_t expires_in, std::uint32_t interval,
                          std::string_view uri = "https://example.com/device",
                          std::string_view complete = "https://example.com/device?code=ABCD-EFGH") {
    nlohmann::ordered_json body = {{"device_code", "dc_1"},    {"user_code", "ABCD-EFGH"},
                                   {"verification_uri", uri},  {"verification_uri_complete", complete},
                                   {"expires_in", expires_in}, {"interval", interval}};
    return body.dump();
}

// It lacks the `tsk_` start of an API key, so the commands treat it as a sign-in token, which
// logout revokes on the server.
constexpr std::string_view kSignInToken = "signin_token_0123456789";

// What one command left behind: its result and the text it wrote to stdout and stderr while it
// ran.
struct LoginRun {
    std::expected<void, CliError> outcome;
    std::string out;
    std::string err;
};

// Runs the commands against the shared test service with a fake environment, keychain, clock,
// browser and host name. A test plans the service's answers first, then calls `login` or `logout`,
// then looks at the requests, the stores and the captured text. Tests that loop over cases call
// `service.reset()` themselves wherever a case must not see the plans or requests of the one
// before.
class LoginFlow : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep test processes that run side by side out of each
        // other's directory.
        dir = fs::temp_directory_path() / ("tessarin-login-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        env.set("TESSARIN_CONFIG_DIR", dir.string());
        // The service outlives the single test, so plans and recorded requests of an earlier one
        // are cleared here.
        service.reset();
        base = service.base_url();
        settings.api_url = base;
        settings.api_url_setting = {base, config::SettingOrigin::flag};
        // The seams point at the fixture's own clock and sleeper. The sleeper moves this same
        // clock, so the login's deadline and its pauses agree.
        seams.clock = &clock;
        seams.sleeper = &sleeper;
        seams.open_browser = [this](std::string_view url) -> std::expected<void, std::string> {
            // The address is recorded before the planned failure is returned, so a failed attempt
            // still shows up in `opened`.
            opened.emplace_back(url);
            if (browser_error) return std::unexpected(*browser_error);
            return {};
        };
        seams.host_name = [this] { return host; };
        api::set_debug_sink([this](std::string_view target, std::string_view line) {
            // An entry is the target, a blank and the line, which is the form the expectations on
            // `log` spell out.
            log.push_back(std::string(target) + " " + std::string(line));
        });
    }
    void TearDown() override {
        // The sink captures `this`; left installed, it would be called on a destroyed fixture.
        api::set_debug_sink(nullptr);
        fs::remove_all(dir);
    }

    void plan_device(std::string body) { service.plan("POST", "/v1/auth/device", Answer::json(200, std::move(body))); }
    void plan_poll(Answer answer) { service.plan("POST", "/v1/auth/device/token", std::move(answer)); }
    // Queues answers that tell the client to keep waiting. They are served before whatever is
    // planned next for the same path.
    void plan_pending(int times) {
        for (int i = 0; i < times; ++i) plan_poll(Answer::error(400, "authorization_pending", "not yet"));
    }
    void plan_token(std::string_view token = kSignInToken) {
        // The token is pasted into the JSON text unescaped, so it must not contain quotes or
        // backslashes.
        plan_poll(Answer::json(200, R"({"access_token":")" + std::string(token) + R"(","token_type":"bearer"})"));
    }

    LoginRun login(cli::LoginArgs args = {}) {
        // The captures have to be in place before the command runs, since they take descriptors 1
        // and 2 rather than a C++ stream. `block_on` drives the coroutine to its end, so the text
        // is complete when `take` is called.
        testing_support::StreamCapture out(1), err(2);
        LoginRun r{runtime.block_on(commands::login::run(args, settings, seams)), "", ""};
        r.out = out.take();
        r.err = err.take();
        return r;
    }
    LoginRun logout() {
        testing_support::StreamCapture out(1), err(2);
        LoginRun r{runtime.block_on(commands::login::logout(settings, seams)), "", ""};
        r.out = out.take();
        r.err = err.take();
        return r;
    }

    std::vector<fake::RecordedRequest> requests_to(std::string_view path) const {
        std::vector<fake::RecordedRequest> found;
        // The target is compared whole, so "/v1/auth/device" does not also count the polls of
        // "/v1/auth/device/token".
        for (auto& request : service.requests())
            if (request.target == path) found.push_back(request);
        return found;
    }
    fs::path credentials() const { return dir / "credentials.toml"; }
    void write_credentials(std::string_view text) {
        // `SetUp` removes the directory without making it again, so the first write has to create
        // it.
        fs::create_directories(dir);
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before a command reads it.
        std::ofstream(credentials()) << text;
    }
    std::string read_credentials() const {
        // A missing file reads as an empty string; tests that care about the difference ask
        // `fs::exists`.
        std::ifstream in(credentials());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::optional<std::string> keychain_entry() const {
        // Entries are keyed by the service name together with the API address, so logins for two
        // addresses do not collide.
        auto it = chain.entries.find({"tessarin", base});
        if (it == chain.entries.end()) return std::nullopt;
        return it->second;
    }

    FakeService& service = testing_support::command_service();
    std::string base;
    fs::path dir;
    platform::FakeEnvironment env;
    // Declared after `env`, and so destroyed before it: the override is lifted while the
    // environment still exists. `scoped_chain` and `chain` are ordered in the same way.
    platform::ScopedEnvironment scoped_env{env};
    testing_support::FakeKeychain chain;
    auth::ScopedKeychain scoped_chain{chain};
    platform::ManualClock clock;
    // Holds a reference to `clock`, which therefore has to be declared first.
    SteppingSleeper sleeper{clock};
    Seams seams;
    std::vector<std::string> opened;
    // When set, the fake browser fails with this text.
    std::optional<std::string> browser_error;
    // Without a value, the host name cannot be found out; an empty string is a name that was found
    // but is blank.
    std::optional<std::string> host = "build-box";
    std::vector<std::string> log;
    Settings settings;
    Runtime runtime{1, 1};
};

// Walks the whole sign-in: device request, polls, proof of the token at "/v1/me", storing, and the
// closing line. The four polls meet a pending answer, a 502, a dropped connection and at last the
// token.
TEST_F(LoginFlow, ApprovalProvesTheTokenThenKeepsItAndSaysWhoSignedIn) {
    plan_device(device_answer(600, 5));
    plan_pending(1);
    plan_poll(Answer::error(502, "upstream_unavailable", "gateway"));
    plan_poll([] {
        Answer reset;
        reset.delivery = Answer::Delivery::reset;
        return reset;
    }());
    plan_token();
    // The file starts with two tables, one for this address and one for another, to show that the
    // clean-up edits the file instead of rewriting it.
    write_credentials("[\"" + base + "\"]\ntoken = \"old\"\n\n[\"https://other.test\"]\n# mine\ntoken = \"keep\"\n");

    const LoginRun r = login();
    ASSERT_TRUE(r.outcome) << r.outcome.error().message();
    EXPECT_EQ(r.out, "logged in as someone@example.com (plan free)\n");
    EXPECT_THAT(r.err, HasSubstr("By signing in you agree"));
    EXPECT_THAT(r.err, HasSubstr("Your code: ABCD-EFGH"));
    // The newline in the expected text proves that the address ends there, without the query that
    // holds the code.
    EXPECT_THAT(r.err, HasSubstr("Open this URL to sign in: https://example.com/device\n"));
    EXPECT_THAT(r.err, Not(HasSubstr("?code=")));
    EXPECT_THAT(r.err, HasSubstr("stored the login in the OS keychain"));
    // Failed polls of the service's or the network's making wait one interval and try again.
    EXPECT_THAT(sleeper.slept, ElementsAre(5, 5, 5, 5));
    // A pause comes before every poll, including the first, so four polls go with four sleeps of 5
    // s.
    EXPECT_EQ(requests_to("/v1/auth/device/token").size(), 4u);
    EXPECT_EQ(keychain_entry(), std::string(kSignInToken));
    // The file's older token for this address goes; the rest of it stays.
    EXPECT_EQ(read_credentials(), "\n[\"https://other.test\"]\n# mine\ntoken = \"keep\"\n");
    EXPECT_TRUE(opened.empty());  // not a terminal
    // Debug lines may describe the polls but must not leak the token they brought back.
    for (const auto& line : log) EXPECT_THAT(line, Not(HasSubstr(std::string(kSignInToken))));
    EXPECT_THAT(log, testing::Contains(HasSubstr("tessarin::commands::login login poll failed, trying again: ")));
}

TEST_F(LoginFlow, DeviceRequestsAreAnonymousAndCarryTheNameAsTyped) {
    struct Case {
        std::optional<std::string> name;
        std::optional<std::string> host;
        std::string body;
    };
    // An environment key and a stored token are both on offer, so a request without an
    // authorization header shows that neither was picked up.
    env.set("TESSARIN_API_KEY", "tsk_environment_key");
    chain.entries[{"tessarin", base}] = "stored_token";
    // A name is sent exactly as typed, outer blanks included, unless it is blank throughout; then
    // the host name takes its place. An empty host name is still sent as "", while an unknown one
    // leaves the field out and the body is "{}".
    for (const Case& c : std::vector<Case>{
             {"  my \"box\"\\ ", "build-box", R"({"client_name":"  my \"box\"\\ "})"},
             {"   ", "build-box", R"({"client_name":"build-box"})"},
             {std::nullopt, "", R"({"client_name":""})"},
             {std::nullopt, std::nullopt, "{}"},
             {"Zoë\t", std::nullopt, "{\"client_name\":\"Zoë\\t\"}"},
         }) {
        service.reset();
        plan_device(device_answer(600, 1));
        plan_token();
        host = c.host;
        cli::LoginArgs args;
        args.name = c.name;
        const LoginRun r = login(args);
        ASSERT_TRUE(r.outcome) << r.outcome.error().message();
        EXPECT_THAT(r.err, HasSubstr("TESSARIN_API_KEY is set in your environment"));
        const auto device = requests_to("/v1/auth/device");
        ASSERT_EQ(device.size(), 1u);
        // The body is compared as text, so escaping and the absence of extra fields are checked as
        // well.
        EXPECT_EQ(device[0].body, c.body);
        // Requests outside "/v1/auth/" prove the new token, so they must carry it even though the
        // environment key would otherwise come first.
        for (const auto& request : service.requests()) {
            if (request.target.starts_with("/v1/auth/"))
                EXPECT_FALSE(request.header("authorization").has_value()) << request.target;
            else
                EXPECT_EQ(request.header("authorization"), "Bearer " + std::string(kSignInToken));
        }
        EXPECT_EQ(requests_to("/v1/auth/device/token").at(0).body, R"({"device_code":"dc_1"})");
    }
    // The environment key keeps its priority; the new login is stored all the same.
    EXPECT_EQ(keychain_entry(), std::string(kSignInToken));
}

TEST_F(LoginFlow, SlowDownLengthensTheIntervalByFiveOrToTheServicesFigure) {
    struct Case {
        std::vector<std::string> details;
        std::vector<long long> slept;
    };
    // Every list starts with the 5 s of the device answer. A slow-down adds five, giving 10,
    // unless the service names a larger figure such as 20. A smaller one (3) does not shorten the
    // step, and a negative, fractional or non-object value is ignored: 5, 10, 15, 20.
    for (const Case& c : std::vector<Case>{
             {{R"({"interval":20})"}, {5, 20}},
             {{""}, {5, 10}},
             {{"", ""}, {5, 10, 15}},
             {{R"({"interval":3})"}, {5, 10}},
             {{R"({"interval":-30})", R"({"interval":12.5})", R"("x")"}, {5, 10, 15, 20}},
         }) {
        service.reset();
        sleeper.slept.clear();
        plan_device(device_answer(600, 5));
        for (const std::string& details : c.details) {
            nlohmann::json body = {{"error", {{"code", "slow_down"}, {"message", "slow down"}}}};
            // An empty string stands for an answer without a `details` member, which differs from
            // one whose details are unusable.
            if (!details.empty()) body["error"]["details"] = nlohmann::json::parse(details);
            plan_poll(Answer::json(400, body.dump()));
        }
        plan_token();
        const LoginRun r = login();
        ASSERT_TRUE(r.outcome) << r.outcome.error().message();
        EXPECT_EQ(sleeper.slept, c.slept) << c.details.front();
    }
}

// A pause that fits exactly is still followed by a poll: 20 s at a 5 s interval gives four sleeps
// and four polls, the last at second 20. A pause that had to be shortened is not: with 12 s and an
// interval of 10, the login sleeps 10, polls, sleeps the remaining 2 and gives up after one poll.
TEST_F(LoginFlow, TheWaitEndsOnTheDeadlineWithoutALastPoll) {
    struct Case {
        std::uint32_t expires_in;
        std::uint32_t interval;
        std::optional<std::chrono::seconds> timeout;
        std::string message;
        std::size_t polls;
        std::vector<long long> slept;
    };
    // This wording appears when the time-out comes before the code's expiry. When both fall on the
    // same second, as in the case with 20 and 20, the expiry is reported.
    const std::string gave_up = "gave up waiting for the sign-in after 30 s";
    for (const Case& c : std::vector<Case>{
             // The time-out cuts the wait short: the person is told how long it waited.
             {600, 5, std::chrono::seconds(30), gave_up, 6, {5, 5, 5, 5, 5, 5}},
             {20, 5, std::chrono::seconds(20), "the login code expired", 4, {5, 5, 5, 5}},
             {20, 5, std::chrono::seconds(90), "the login code expired", 4, {5, 5, 5, 5}},
             // A pause that would run past the deadline ends on it.
             {12, 10, std::nullopt, "the login code expired", 1, {10, 2}},
             {600, 1000000000, std::nullopt, "the login code expired", 0, {600}},
             {600, 4294967295, std::chrono::seconds(30), gave_up, 0, {30}},
             // No pause asked for: the first poll comes at once, the next a second apart.
             {3, 0, std::nullopt, "the login code expired", 4, {0, 1, 1, 1}},
         }) {
        service.reset();
        sleeper.slept.clear();
        settings.timeout = c.timeout;
        plan_device(device_answer(c.expires_in, c.interval));
        // Far more pending answers than any case uses (at most 6), so the login has to end by its
        // deadline and not because the plan ran out.
        plan_pending(200);
        const LoginRun r = login();
        ASSERT_FALSE(r.outcome);
        EXPECT_EQ(r.outcome.error().message(), c.message);
        // Time-out and expiry share code and exit status, so a script can handle them alike; the
        // message alone differs.
        EXPECT_EQ(r.outcome.error().code(), ErrorCode::expired_token);
        EXPECT_EQ(r.outcome.error().exit_code, 3);
        EXPECT_TRUE(r.outcome.error().show_code);
        EXPECT_EQ(requests_to("/v1/auth/device/token").size(), c.polls) << c.message;
        EXPECT_EQ(sleeper.slept, c.slept) << c.interval;
        // The device requests keep their own time-out whatever the setting.
        EXPECT_FALSE(keychain_entry().has_value());
    }
}

TEST_F(LoginFlow, RefusalsOfThePollEndTheLoginWithTheirOwnWords) {
    struct Case {
        Answer answer;
        ErrorCode code;
        std::string message;
        std::string hint;
        int exit;
    };
    // The loop variable is not const because the planned answer is moved out of it. A denial and
    // an invalid request keep the service's words, whereas "too late" is replaced by the same
    // message that a deadline passed on the client gives.
    for (Case& c : std::vector<Case>{
             {Answer::error(400, "access_denied", "the person said no"), ErrorCode::access_denied, "the person said no",
              "the sign-in was denied in the browser; run `tessarin login` to try again", 3},
             {Answer::error(400, "expired_token", "too late"), ErrorCode::expired_token, "the login code expired",
              "run `tessarin login` again", 3},
             {Answer::error(400, "invalid_request", "bad code"), ErrorCode::invalid_request, "bad code", "", 2},
         }) {
        service.reset();
        plan_device(device_answer(600, 5));
        plan_poll(std::move(c.answer));
        const LoginRun r = login();
        ASSERT_FALSE(r.outcome);
        EXPECT_EQ(r.outcome.error().code(), c.code);
        EXPECT_EQ(r.outcome.error().message(), c.message);
        EXPECT_EQ(r.outcome.error().hint().value_or(""), c.hint);
        EXPECT_EQ(r.outcome.error().exit_code, c.exit);
        EXPECT_TRUE(r.outcome.error().show_code);
        // One poll means that these answers are final, unlike the 502 and the dropped connection,
        // which are retried.
        EXPECT_EQ(requests_to("/v1/auth/device/token").size(), 1u);
    }
}

TEST_F(LoginFlow, AnUnsafeAddressIsRefusedBeforeAnythingIsShownOrOpened) {
    // With a terminal on both sides the login would go on to offer the browser, so an empty
    // `opened` is down to the refusal.
    env.stdin_terminal = env.stderr_terminal = true;
    // The plain address would pass; the complete one is plain http to a host that is not loopback.
    // One bad address of the two is enough to refuse the answer.
    plan_device(device_answer(600, 5, "https://example.com/device", "http://example.com/device?code=X"));
    const LoginRun r = login();
    ASSERT_FALSE(r.outcome);
    EXPECT_EQ(r.outcome.error().message(),
              "the sign-in address from the API is not safe to open: http://example.com/device?code=X");
    EXPECT_EQ(r.outcome.error().exit_code, 1);
    EXPECT_FALSE(r.outcome.error().show_code);
    EXPECT_THAT(r.err, Not(HasSubstr("ABCD-EFGH")));
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(requests_to("/v1/auth/device/token").empty());
}

TEST(VerificationUri, HttpsOrLoopbackHttpWithAHostAndNoUser) {
    struct Case {
        std::string uri;
        bool safe;
    };
    for (const Case& c : std::vector<Case>{
             {"https://example.com/device", true},
             {"http://localhost:8080/device", true},
             {"http://app.localhost/device", true},
             {"http://127.0.0.9/device", true},
             {"http://[::1]/device", true},
             {"http://example.com/device", false},
             {"http://127.0.0.1.example.com/", false},
             {"https://user@example.com/", false},
             {"https://:secret@example.com/", false},
             {"https://", false},
             {"file:///etc/passwd", false},
             {"javascript:alert(1)", false},
             {"/device", false},
             {"", false},
             // The parser would drop or trim these; the opener would get them raw.
             {"https://example.com/de\nvice", false},
             {"https://example.com/de\tvice", false},
             {"https://example.com/device\r\n", false},
             {"\x01https://example.com/device", false},
             {"https://example.com/de\x7Fvice", false},
             {"https://example.com/de\u0085vice", false},
             {"https://example.com/d\u00e9vice", true},
         }) {
        const auto checked = check_verification_uri(c.uri);
        EXPECT_EQ(checked.has_value(), c.safe) << c.uri;
        if (!checked) {
            EXPECT_EQ(checked.error().code(), ErrorCode::internal);
        }
    }
    // The address is quoted as received, but harmless to a terminal.
    const auto refused = check_verification_uri("http://evil.test/\x1b[2J");
    // The escape sequence in the address would clear a terminal's screen if it were printed raw,
    // so the message must not contain the escape byte itself.
    ASSERT_FALSE(refused);
    EXPECT_THAT(refused.error().message(), Not(HasSubstr("\x1b")));
}

TEST_F(LoginFlow, AtATerminalEnterOpensTheAddressWithoutTheCode) {
    env.stdin_terminal = env.stderr_terminal = true;
    // Enter is read from standard input; here it ends at once.
    const int saved_in = ::dup(0);
    // Reading /dev/null gives end of input at once, so the wait for Enter returns without a
    // person. Descriptor 0 belongs to the whole process, hence the saved copy that is put back
    // after the loop.
    const int null_in = ::open("/dev/null", O_RDONLY);
    ::dup2(null_in, 0);
    struct Case {
        std::optional<std::string> failure;
        bool no_browser;
    };
    // A browser that fails to start does not fail the login: the person is told to open the
    // printed address, and polling goes on to the token. With `no_browser` the prompt is left out
    // as well.
    for (const Case& c : std::vector<Case>{{std::nullopt, false}, {"exit status: 3", false}, {std::nullopt, true}}) {
        service.reset();
        opened.clear();
        browser_error = c.failure;
        plan_device(device_answer(600, 5));
        plan_token();
        cli::LoginArgs args;
        args.no_browser = c.no_browser;
        const LoginRun r = login(args);
        ASSERT_TRUE(r.outcome) << r.outcome.error().message();
        if (c.no_browser) {
            EXPECT_TRUE(opened.empty());
            EXPECT_THAT(r.err, Not(HasSubstr("Press Enter")));
            continue;
        }
        // The plain address is opened, not the complete one, so the person has to type the code
        // and compare it with the terminal.
        EXPECT_THAT(opened, ElementsAre("https://example.com/device"));
        EXPECT_THAT(r.err, HasSubstr("Press Enter to open the browser"));
        if (c.failure) {
            EXPECT_THAT(r.err, HasSubstr("cannot open the browser (exit status: 3): open the URL above yourself"));
        }
    }
    ::dup2(saved_in, 0);
    ::close(saved_in);
    ::close(null_in);
}

TEST_F(LoginFlow, JsonOutputGivesTheSummaryOnOneStderrLineAndTheAccountOnStdout) {
    settings.style.json = true;
    // Both ends are terminals here, so it is the JSON setting that suppresses the prompt and the
    // browser.
    env.stdin_terminal = env.stderr_terminal = true;
    plan_device(device_answer(600, 5));
    plan_token();
    const LoginRun r = login();
    ASSERT_TRUE(r.outcome) << r.outcome.error().message();
    // The newlines on both sides of the expected text pin the summary to a line of its own, and
    // the fixed order of its fields is part of the comparison.
    EXPECT_THAT(r.err, HasSubstr("\n" + std::string(R"({"verification_uri":"https://example.com/device",)") +
                                 R"("verification_uri_complete":"https://example.com/device?code=ABCD-EFGH",)" +
                                 R"("user_code":"ABCD-EFGH","expires_in":600,"interval":5})" + "\n"));
    EXPECT_THAT(r.err, Not(HasSubstr("Press Enter")));
    EXPECT_THAT(r.err, Not(HasSubstr("Your code")));
    EXPECT_TRUE(opened.empty());
    // An ordered parse keeps the fields as they were written, so the check that "id" comes first
    // is about the output and not about sorting.
    const auto account = nlohmann::ordered_json::parse(r.out);
    EXPECT_EQ(account["email"], "someone@example.com");
    EXPECT_EQ(account.begin().key(), "id");
}

TEST_F(LoginFlow, AFailedProofStoresNothing) {
    // The file is the chosen store, yet the keychain holds an older login. Neither may change when
    // the proof fails, and the file has to stay the same to the byte.
    env.set("TESSARIN_CREDENTIAL_STORE", "file");
    const std::string before = "# keep me\n[\"https://other.test\"]\ntoken = \"keep\"\n";
    write_credentials(before);
    chain.entries[{"tessarin", base}] = "older";
    plan_device(device_answer(600, 5));
    plan_token();
    // The poll succeeds and hands out a token, but "/v1/me" rejects it. As storing comes after
    // this proof, the earlier logins survive.
    service.plan("GET", "/v1/me", Answer::error(401, "unauthenticated", "who are you"));
    const LoginRun r = login();
    ASSERT_FALSE(r.outcome);
    EXPECT_EQ(r.outcome.error().exit_code, 3);
    EXPECT_EQ(read_credentials(), before);
    EXPECT_EQ(keychain_entry(), "older");
    EXPECT_THAT(r.err, Not(HasSubstr("stored the login")));
}

TEST_F(LoginFlow, TheNoQueriesNoteFollowsASignInOnAPlanWithoutThem) {
    std::string me = FakeService::default_fixtures().string();
    std::ifstream in(FakeService::default_fixtures() / "me.json");
    std::string account((std::istreambuf_iterator<char>(in)), {});
    // The test depends on this exact spelling in the fixture, so it stops here if the text is not
    // found.
    const auto at = account.find("\"cli_queries\":true");
    ASSERT_NE(at, std::string::npos);
    // 18 is the length of `"cli_queries":true` with its quotes, so the replacement leaves the
    // comma or brace behind it alone.
    account.replace(at, 18, "\"cli_queries\":false");
    for (bool quiet : {false, true}) {
        service.reset();
        settings.global.quiet = quiet;
        plan_device(device_answer(600, 5));
        plan_token();
        service.plan("GET", "/v1/me", Answer::json(200, account));
        const LoginRun r = login();
        ASSERT_TRUE(r.outcome);
        // The two sides are compared as booleans: the note must be there when not quiet and
        // missing when quiet.
        EXPECT_EQ(r.err.find("runs no queries from a sign-in") != std::string::npos, !quiet);
    }
    // An API key from the flow is reported as one, without the note.
    service.reset();
    settings.global.quiet = false;
    plan_device(device_answer(600, 5));
    // The `tsk_` start makes this an API key. The account still says that it has no CLI queries,
    // so the missing note and the other closing line come from the kind of token.
    plan_token("tsk_from_device");
    service.plan("GET", "/v1/me", Answer::json(200, account));
    const LoginRun r = login();
    ASSERT_TRUE(r.outcome);
    EXPECT_EQ(r.out, "logged in with an API key of someone@example.com\n");
    EXPECT_THAT(r.err, Not(HasSubstr("runs no queries")));
}

TEST(PastedKey, MarksAndWhiteSpaceAroundTheKeyGoAndTheTokenRuleHolds) {
    struct Case {
        std::string line;
        std::string token;  // empty: refused
        int exit;
    };
    // The longest accepted token has 512 characters; the case with one more is refused.
    const std::string longest(512, 'k');
    // Byte order marks at the very start go first, then Unicode white space at both ends, such as
    // U+3000 and U+2003. In the row with blanks before the mark, the mark survives the trimming
    // and is refused as a character outside visible ASCII.
    for (const Case& c : std::vector<Case>{
             {"\xEF\xBB\xBF  tsk_pasted \t", "tsk_pasted", 0},
             {"\xEF\xBB\xBF\xEF\xBB\xBFtsk_pasted\r", "tsk_pasted", 0},
             {"\u3000tsk_pasted\u2003", "tsk_pasted", 0},
             {longest, longest, 0},
             {longest + "k", "", 3},
             {"tsk_two words", "", 3},
             {"tsk_caf\xC3\xA9", "", 3},
             {"  \xEF\xBB\xBF", "", 3},  // a mark after the blanks is not at the start
             {"", "", 2},
             {"\xEF\xBB\xBF   ", "", 2},
         }) {
        auto got = pasted_token(c.line);
        if (c.exit == 0) {
            ASSERT_TRUE(got) << c.line;
            EXPECT_EQ(got->view(), c.token);
            continue;
        }
        ASSERT_FALSE(got) << c.line;
        EXPECT_EQ(got.error().exit_code, c.exit) << c.line;
        // Nothing left after trimming means that no key was given, a usage error with exit 2. A
        // key that breaks the token rule is a credential error with exit 3.
        if (c.exit == 2) {
            EXPECT_EQ(got.error().message(), "no API key on stdin");
            EXPECT_FALSE(got.error().show_code);
        } else {
            EXPECT_EQ(got.error().code(), ErrorCode::unauthenticated);
            EXPECT_EQ(got.error().message(),
                      "that is not a valid token: a token is one word of visible ASCII characters");
            EXPECT_TRUE(got.error().show_code);
        }
    }
}

// ---- storing -------------------------------------------------------------------

TEST_F(LoginFlow, StoringKeepsOtherLoginsAndTellsWhereTheTokenWent) {
    struct Case {
        std::string name;
        std::optional<std::string> store_variable;
        bool keychain_available;
        bool write_fails;
        bool in_keychain;
        std::string notes;
    };
    // These tables stand first in the file, so an untouched file must still begin with exactly
    // this text, comment included.
    const std::string others =
        "# comment\n[\"https://a.test\"]\ntoken = \"a\"\n\n[\"https://b.test\"]\ntoken = \"b\"\n";
    // The variable selects the file for the exact word "file"; "File" and "file " leave the
    // keychain in charge. A missing keychain and one that refuses the write both fall back to the
    // file and give the same note.
    for (const Case& c : std::vector<Case>{
             {"file chosen", "file", true, false, false,
              "stored the login in the credentials file\nthe credentials file is readable and writable by you only "
              "(mode 0600)\n"},
             {"keychain", std::nullopt, true, false, true, "stored the login in the OS keychain\n"},
             {"not the exact word", "File", true, false, true, "stored the login in the OS keychain\n"},
             {"not the exact word, blank", "file ", true, false, true, "stored the login in the OS keychain\n"},
             {"keychain missing", std::nullopt, false, false, false,
              "stored the login in the credentials file\nthe OS keychain is not available, so the login was written "
              "to the credentials file instead\n"},
             {"keychain refuses", std::nullopt, true, true, false,
              "stored the login in the credentials file\nthe OS keychain is not available, so the login was written "
              "to the credentials file instead\n"},
         }) {
        if (c.store_variable)
            env.set("TESSARIN_CREDENTIAL_STORE", *c.store_variable);
        else
            env.unset("TESSARIN_CREDENTIAL_STORE");
        // Assigns to the same object that `scoped_chain` was built on, so the override stays in
        // force while entries and failure switches start afresh.
        chain = testing_support::FakeKeychain{};
        chain.available = c.keychain_available;
        chain.write_fails = c.write_fails;
        if (c.write_fails) chain.entries[{"tessarin", base}] = "older";
        // The blank line before the last table goes together with the table, which is why the file
        // equals `others` exactly once the keychain has the login.
        write_credentials(others + "\n[\"" + base + "\"]\ntoken = \"old\"\nextra = 1\n");

        // `store_credential` is called directly, without the `login` helper that would capture its
        // notes.
        testing_support::StreamCapture err(2);
        auto stored = store_credential(base, "new_token", settings);
        const std::string notes = err.take();
        ASSERT_TRUE(stored) << c.name << ": " << stored.error().message();
        EXPECT_EQ(notes, c.notes) << c.name;
        const std::string file = read_credentials();
        EXPECT_TRUE(file.starts_with(others)) << c.name << "\n" << file;
        if (c.in_keychain) {
            EXPECT_EQ(keychain_entry(), "new_token") << c.name;
            EXPECT_EQ(file, others) << c.name;
        } else {
            // A refused write leaves no entry behind that a lookup would prefer.
            EXPECT_FALSE(keychain_entry().has_value()) << c.name;
            EXPECT_THAT(file, HasSubstr("token = \"new_token\"")) << c.name;
            // The table for this address is replaced as a whole, so its unknown key does not
            // survive.
            EXPECT_THAT(file, Not(HasSubstr("extra"))) << c.name;
            // The mask leaves the nine read, write and execute bits, and just the owner's read and
            // write may be set: mode 0600.
            EXPECT_EQ((fs::status(credentials()).permissions() & fs::perms::all),
                      fs::perms::owner_read | fs::perms::owner_write);
        }
        if (c.write_fails) {
            EXPECT_THAT(log, testing::Contains("tessarin::auth keychain write failed: write refused"));
        }
    }
}

TEST_F(LoginFlow, StoringIsSilentWhenQuietAndFailsOnACorruptFile) {
    settings.global.quiet = true;
    write_credentials("[\"https://a.test\"]\ntoken = \"a\"\n");
    testing_support::StreamCapture err(2);
    ASSERT_TRUE(store_credential(base, "new_token", settings));
    EXPECT_EQ(err.take(), "");

    // The keychain holds the new token, but the clean-up of the file fails as a file store would.
    write_credentials("not = [valid\n");
    // The first round stores in the keychain and then stumbles over the file's clean-up; the
    // second stumbles over the file as the store itself. Both give the same hint.
    for (bool file_store : {false, true}) {
        if (file_store) env.set("TESSARIN_CREDENTIAL_STORE", "file");
        auto stored = store_credential(base, "newer_token", settings);
        ASSERT_FALSE(stored);
        EXPECT_THAT(stored.error().hint().value_or(""), HasSubstr("delete the file"));
    }
    // The failed clean-up does not take back the keychain write of the first round.
    EXPECT_EQ(keychain_entry(), "newer_token");
}

// ---- logout --------------------------------------------------------------------

TEST_F(LoginFlow, LogoutWithoutAStoredLoginChangesNothing) {
    struct Case {
        bool json;
        bool quiet;
        std::string out;
        std::string err;
    };
    // Quiet silences the note on stderr but not the JSON on stdout, which a script may depend on.
    for (const Case& c : std::vector<Case>{{false, false, "", "no stored login\n"},
                                           {true, false, "{\"logged_out\":false}\n", "no stored login\n"},
                                           {false, true, "", ""},
                                           {true, true, "{\"logged_out\":false}\n", ""}}) {
        settings.style.json = c.json;
        settings.global.quiet = c.quiet;
        const LoginRun r = logout();
        ASSERT_TRUE(r.outcome);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
    // The service is not reset between the cases, so this covers all four logouts.
    EXPECT_TRUE(service.requests().empty());
    // Without a stored login, logout does not even ask the keychain to delete.
    EXPECT_EQ(chain.removals, 0);
}

TEST_F(LoginFlow, LogoutRevokesASignInTokenAndForgetsItWhateverTheServiceSays) {
    struct Case {
        std::string name;
        std::optional<Answer> answer;  // none: the fixture's 204
        std::string message;           // empty: success
    };
    Answer reset;
    reset.delivery = Answer::Delivery::reset;
    // A 401 counts as success, because a token that the service does not know needs no revoking. A
    // 500 and a dropped connection are reported as failures, yet the local login is gone in those
    // cases too.
    for (Case& c : std::vector<Case>{
             {"revoked", std::nullopt, ""},
             {"already unknown", Answer::error(401, "unauthenticated", "no such token"), ""},
             {"server fails", Answer::error(500, "internal", "oops"),
              "removed the local login, but the token was not revoked on the server: internal: oops"},
             {"unreachable", reset, "removed the local login, but the token was not revoked on the server: "},
         }) {
        service.reset();
        if (c.answer) service.plan("POST", "/v1/auth/logout", std::move(*c.answer));
        // Keychain and file hold different tokens for this address. The keychain's is the one that
        // gets revoked, and both copies are removed.
        chain.entries[{"tessarin", base}] = "signin_stored";
        write_credentials("[\"" + base + "\"]\ntoken = \"file_copy\"\n\n[\"https://other.test\"]\ntoken = \"keep\"\n");
        const LoginRun r = logout();
        const auto revocations = requests_to("/v1/auth/logout");
        // Stops before `revocations[0]` is read from an empty list; the exact count is checked
        // next.
        ASSERT_GE(revocations.size(), 1u) << c.name;
        EXPECT_EQ(revocations.size(), 1u) << c.name;  // never repeated
        EXPECT_EQ(revocations[0].header("authorization"), "Bearer signin_stored");
        EXPECT_FALSE(keychain_entry().has_value()) << c.name;
        EXPECT_EQ(read_credentials(), "\n[\"https://other.test\"]\ntoken = \"keep\"\n") << c.name;
        if (c.message.empty()) {
            ASSERT_TRUE(r.outcome) << c.name << ": " << r.outcome.error().message();
            EXPECT_EQ(r.out, "logged out\n");
            continue;
        }
        ASSERT_FALSE(r.outcome) << c.name;
        // Compared by its start because the text after the colon, for the dropped connection,
        // comes from the network layer.
        EXPECT_THAT(r.outcome.error().message(), ::testing::StartsWith(c.message)) << c.name;
        EXPECT_EQ(r.outcome.error().hint(), "revoke it with `tessarin keys revoke` or from the web app");
        EXPECT_EQ(r.outcome.error().exit_code, 1);
        EXPECT_EQ(r.outcome.error().code(), ErrorCode::internal);
    }
}

// Two logouts in one test. The first finds an API key, which logout forgets locally but does not
// revoke, so the service hears nothing; the second finds a sign-in token while an environment key
// is set.
TEST_F(LoginFlow, LogoutOfAnApiKeyOrWithAnEnvironmentKeyForgetsTheStoredOne) {
    env.set("TESSARIN_CREDENTIAL_STORE", "file");
    write_credentials("[\"" + base + "\"]\ntoken = \"tsk_stored_key\"\n");
    chain.entries[{"tessarin", base}] = "left_alone";
    LoginRun r = logout();
    ASSERT_TRUE(r.outcome);
    EXPECT_THAT(r.err, HasSubstr("the stored credential is an API key: revoke it with `tessarin keys revoke`"));
    EXPECT_EQ(r.out, "logged out\n");
    EXPECT_TRUE(service.requests().empty());
    EXPECT_FALSE(fs::exists(credentials()));    // its last table went
    EXPECT_EQ(keychain_entry(), "left_alone");  // the file store touches only the file

    env.unset("TESSARIN_CREDENTIAL_STORE");
    env.set("TESSARIN_API_KEY", "tsk_environment");
    // Takes the place of "left_alone", now that the keychain is the store again.
    chain.entries[{"tessarin", base}] = "signin_stored";
    settings.style.json = true;
    r = logout();
    ASSERT_TRUE(r.outcome);
    EXPECT_THAT(r.err, HasSubstr("note: TESSARIN_API_KEY is set in your environment; unset it to stop using it"));
    EXPECT_EQ(r.out, "{\"logged_out\":true}\n");
    // The first logout sent nothing, so this single request belongs to the second. It carries the
    // stored token and not the environment key.
    ASSERT_EQ(requests_to("/v1/auth/logout").size(), 1u);
    EXPECT_EQ(requests_to("/v1/auth/logout")[0].header("authorization"), "Bearer signin_stored");
    EXPECT_EQ(env.get("TESSARIN_API_KEY"), "tsk_environment");
}

TEST_F(LoginFlow, LogoutReportsAFailedKeychainDeleteOnlyWhileTheEntryStays) {
    // The delete reports an error in both rounds, but in the second the entry is gone by then.
    // What counts is whether the entry is still there, so the second round reports the failed
    // revocation instead.
    for (bool stays : {true, false}) {
        service.reset();
        log.clear();
        chain = testing_support::FakeKeychain{};
        chain.entries[{"tessarin", base}] = "signin_stored";
        chain.remove_fails = true;
        chain.remove_fails_after_deleting = !stays;
        write_credentials("[\"" + base + "\"]\ntoken = \"x\"\n");
        // A revocation failure ranks below the keychain's.
        service.plan("POST", "/v1/auth/logout", Answer::error(500, "internal", "oops"));
        const LoginRun r = logout();
        EXPECT_FALSE(fs::exists(credentials()));  // the file goes first
        EXPECT_THAT(log, testing::Contains("tessarin::auth keychain delete failed: delete refused"));
        ASSERT_FALSE(r.outcome);
        if (stays) {
            EXPECT_EQ(r.outcome.error().message(),
                      "the login could not be removed from the OS keychain: delete refused");
            EXPECT_EQ(r.outcome.error().hint(),
                      "delete the `tessarin` item for " + base + " in your keychain app by hand");
            EXPECT_EQ(r.outcome.error().exit_code, 1);
        } else {
            EXPECT_THAT(r.outcome.error().message(), HasSubstr("not revoked on the server"));
        }
    }
}

// Three things go wrong in one logout: the corrupt file, the keychain delete and the revocation.
// One error can be returned, and its hint shows that the file's was chosen.
TEST_F(LoginFlow, LogoutPutsAFileFailureAboveEveryOther) {
    chain.entries[{"tessarin", base}] = "signin_stored";
    chain.remove_fails = true;
    service.plan("POST", "/v1/auth/logout", Answer::error(500, "internal", "oops"));
    write_credentials("not = [valid\n");
    const LoginRun r = logout();
    ASSERT_FALSE(r.outcome);
    EXPECT_THAT(r.outcome.error().hint().value_or(""), HasSubstr("delete the file"));
    // The unreadable file does not stop the attempt to revoke the token.
    EXPECT_EQ(requests_to("/v1/auth/logout").size(), 1u);
}

// Runs only inside tests/platform/real_keychain.sh (a private keyring).
TEST_F(LoginFlow, RealSecretServiceTakesTheLoginAndGivesItUpAgain) {
    const char* real = std::getenv("TESSARIN_REAL_KEYRING");
    if (real == nullptr || std::string(real) != "1")
        TESSARIN_NEEDS(false, "needs a private Secret Service: run through real_keychain.sh");
    // Platform code sees the fixture's fake environment, so the variables that lead to the session
    // bus are copied over from the real one.
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"})
        if (const char* value = std::getenv(name)) env.set(name, value);
    const auto real_chain = platform::make_secret_service_keychain();
    // Takes over from the fixture's fake keychain until the end of the test. It is declared after
    // `real_chain`, so the override ends before that object is destroyed.
    auth::ScopedKeychain scoped(*real_chain);
    write_credentials("[\"" + base + "\"]\ntoken = \"older\"\n");
    plan_device(device_answer(600, 5));
    plan_token();
    LoginRun r = login();
    ASSERT_TRUE(r.outcome) << r.outcome.error().message();
    EXPECT_THAT(r.err, HasSubstr("stored the login in the OS keychain"));
    // The file held nothing but the older token for this address, so removing that table removes
    // the file.
    EXPECT_FALSE(fs::exists(credentials()));
    auto held = real_chain->read("tessarin", base);
    // Two checks in one: the read itself worked, and it found an entry.
    ASSERT_TRUE(held && *held);
    EXPECT_EQ((*held)->view(), kSignInToken);

    r = logout();
    ASSERT_TRUE(r.outcome) << r.outcome.error().message();
    EXPECT_EQ(requests_to("/v1/auth/logout").size(), 1u);
    held = real_chain->read("tessarin", base);
    // A failed read would also yield no token, so success is asserted first and the missing entry
    // afterwards.
    ASSERT_TRUE(held);
    EXPECT_FALSE(held->has_value());
}

}  // namespace
}  // namespace tessarin::commands::login
