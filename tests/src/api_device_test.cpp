// The two device sign-in requests against the local test service: their
// bodies, that they go without a credential and unrepeated, and how strictly
// their answers are read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/env.hpp"
#include "protocol/error.hpp"
#include "src/api/client.hpp"
#include "src/api/device.hpp"
#include "src/base/runtime.hpp"
#include "tests/fake_service/service.hpp"
#include "tests/src/service_for_tests.hpp"

namespace tessarin::api {
namespace {

using fake::Answer;
using fake::FakeService;
using protocol::ErrorCode;
using ::testing::HasSubstr;

/// Pauses that take no time and are counted.
struct CountedSleep final : Sleeper {
    asio::awaitable<void> sleep(Duration) override {
        ++count;
        co_return;
    }
    int count = 0;
};

constexpr const char* kNotJsonHint = "the answer is not JSON";

class DeviceEndpoints : public ::testing::Test {
protected:
    void SetUp() override {
        service.reset();
        auto made = http_client(service.base_url(), Secret("tsk_stored_key_in_force"));
        ASSERT_TRUE(made.has_value()) << made.error().message();
        client = std::move(*made);
        client.source = CredentialSource::keychain;
        client.sleeper = &sleeper;
    }
    std::expected<DeviceAuthorization, CliError> start(std::optional<std::string> name = std::nullopt) {
        return runtime.block_on(device_authorization(client, DeviceAuthorizationRequest{std::move(name)}));
    }
    std::expected<DeviceToken, CliError> poll() {
        return runtime.block_on(device_token(client, DeviceTokenRequest{"dc_\"1\""}));
    }

    FakeService& service = testing_support::command_service();
    CountedSleep sleeper;
    Runtime runtime{1, 1};
    ApiClient client;
};

TEST_F(DeviceEndpoints, BodiesAreCompactAndNoCredentialGoesWithThem) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(start("a \"q\" \\ \x01 Zoë"));
    ASSERT_TRUE(poll());
    const auto requests = service.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].body, "{}");
    EXPECT_EQ(requests[1].body, "{\"client_name\":\"a \\\"q\\\" \\\\ \\u0001 Zoë\"}");
    EXPECT_EQ(requests[2].body, R"({"device_code":"dc_\"1\""})");
    for (const auto& request : requests) {
        EXPECT_FALSE(request.header("authorization").has_value()) << request.target;
        EXPECT_EQ(request.header("content-type"), "application/json");
        EXPECT_TRUE(request.header("x-tessarin-client").has_value());
    }
}

TEST_F(DeviceEndpoints, AnswersAreReadStrictlyInBothShapes) {
    struct Case {
        std::string body;
        std::string error;  // empty: reads
    };
    for (const Case& c : std::vector<Case>{
             {R"({"x":[1,{"y":2}],"device_code":"d","user_code":"u","verification_uri":"v",)"
              R"("verification_uri_complete":"w","expires_in":4294967295,"interval":5,"z":null})",
              ""},
             {R"(["d","u","v","w",600,5])", ""},
             {R"({"device_code":"d","user_code":"u","verification_uri":"v","expires_in":600,"interval":5})",
              "missing field `verification_uri_complete`"},
             {R"({"interval":5})", "missing field `device_code`"},
             {R"({"device_code":"d","device_code":"e"})", "duplicate field `device_code`"},
             {R"(["d","u","v","w",-1,5])", "expected u32"},
             {R"(["d","u","v","w",1.5,5])", "expected u32"},
             {R"(["d","u","v","w",4294967296,5])", "expected u32"},
             {R"(["d","u","v","w",600])", "struct DeviceAuthorization with 6 elements"},
             {R"(["d","u","v","w",600,5,7])", "trailing"},
             {R"({"device_code":null})", "invalid type: null"},
             {R"("text")", "struct DeviceAuthorization"},
             {R"(["d","u","v","w",600,5] x)", "trailing characters"},
         }) {
        service.plan("POST", "/v1/auth/device", Answer::json(200, c.body));
        const auto read = start();
        if (c.error.empty()) {
            ASSERT_TRUE(read) << c.body << ": " << read.error().message();
            EXPECT_EQ(read->device_code, "d");
            EXPECT_EQ(read->verification_uri_complete, "w");
            EXPECT_EQ(read->interval, 5u);
            continue;
        }
        ASSERT_FALSE(read) << c.body;
        EXPECT_THAT(read.error().message(), HasSubstr("unexpected response from /v1/auth/device: ")) << c.body;
        EXPECT_THAT(read.error().message(), HasSubstr(c.error)) << c.body;
    }
}

TEST_F(DeviceEndpoints, TheTokenAnswerMayLeaveOutTheEmail) {
    struct Case {
        std::string body;
        std::optional<std::string> email;
        std::string error;
    };
    for (const Case& c : std::vector<Case>{
             {R"({"access_token":"t","token_type":"bearer","email":null})", std::nullopt, ""},
             {R"({"access_token":"t","token_type":"bearer"})", std::nullopt, ""},
             {R"({"access_token":"t","token_type":"bearer","email":"a@b.c"})", "a@b.c", ""},
             {R"(["t","bearer"])", std::nullopt, ""},
             {R"({"access_token":"t","token_type":"bearer","email":5})", std::nullopt, "invalid type: integer"},
             {R"(["t"])", std::nullopt, "invalid length 1, expected struct DeviceToken with 3 elements"},
             {R"({"token_type":"bearer"})", std::nullopt, "missing field `access_token`"},
         }) {
        service.plan("POST", "/v1/auth/device/token", Answer::json(200, c.body));
        auto read = poll();
        if (c.error.empty()) {
            ASSERT_TRUE(read) << c.body << ": " << read.error().message();
            EXPECT_EQ(read->email, c.email);
            EXPECT_EQ(read->take_token().view(), "t");
            EXPECT_TRUE(read->access_token.empty());
            continue;
        }
        ASSERT_FALSE(read) << c.body;
        EXPECT_THAT(read.error().message(), HasSubstr(c.error)) << c.body;
        EXPECT_EQ(read.error().hint(), "this CLI may be older than the API; try `tessarin update`");
    }
    service.plan("POST", "/v1/auth/device/token", Answer::json(200, ""));
    const auto empty = poll();
    ASSERT_FALSE(empty);
    EXPECT_THAT(empty.error().message(), HasSubstr("EOF while parsing a value"));
    EXPECT_THAT(empty.error().hint().value_or(""), HasSubstr(kNotJsonHint));
}

TEST_F(DeviceEndpoints, RefusalsKeepTheServicesCodeAndNothingIsRepeatedButRateLimits) {
    service.plan("POST", "/v1/auth/device/token", Answer::error(400, "authorization_pending", "not yet"));
    auto pending = poll();
    ASSERT_FALSE(pending);
    EXPECT_EQ(pending.error().code(), ErrorCode::authorization_pending);
    EXPECT_EQ(pending.error().message(), "not yet");

    service.plan("POST", "/v1/auth/device/token", Answer::error(401, "authorization_pending", "not yet"));
    EXPECT_EQ(poll().error().code(), ErrorCode::unauthenticated);

    service.reset();
    service.plan("POST", "/v1/auth/device/token", Answer::error(502, "upstream_unavailable", "gateway"));
    EXPECT_FALSE(poll());
    Answer reset;
    reset.delivery = Answer::Delivery::reset;
    service.plan("POST", "/v1/auth/device", reset);
    EXPECT_FALSE(start());
    EXPECT_EQ(service.requests().size(), 2u);
    EXPECT_EQ(sleeper.count, 0);

    Answer limited = Answer::error(429, "rate_limited", "slow");
    limited.headers = {{"retry-after", "1"}};
    service.plan("POST", "/v1/auth/device", limited);
    EXPECT_TRUE(start());
    EXPECT_EQ(sleeper.count, 1);
    EXPECT_EQ(service.count("POST", "/v1/auth/device"), 3u);
}

TEST_F(DeviceEndpoints, PlainHttpElsewhereIsRefusedBeforeSending) {
    platform::FakeEnvironment env;
    platform::ScopedEnvironment scoped(env);
    auto made = http_client("http://192.0.2.1", std::nullopt);
    ASSERT_TRUE(made);
    const auto refused = runtime.block_on(device_authorization(*made, {}));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "refusing to send your token over plain http to http://192.0.2.1");
    const auto polled = runtime.block_on(device_token(*made, {"d"}));
    ASSERT_FALSE(polled);
    EXPECT_THAT(polled.error().message(), HasSubstr("plain http"));
}

}  // namespace
}  // namespace tessarin::api
