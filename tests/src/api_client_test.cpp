#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/env.hpp"
#include "protocol/error.hpp"
#include "src/api/base_url.hpp"
#include "src/api/client.hpp"
#include "src/api/endpoints.hpp"
#include "src/auth/client.hpp"
#include "src/config/setting_table.hpp"
#include "src/config/values.hpp"
#include "src/base/runtime.hpp"
#include "src/session/settings.hpp"
#include "tests/fake_service/service.hpp"

namespace tessarin::api {
namespace {

namespace fs = std::filesystem;
using config::SettingOrigin;
using fake::Answer;
using fake::FakeService;
using protocol::ErrorCode;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

class ClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tessarin-client-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        env.set("TESSARIN_CONFIG_DIR", dir.string());
        env.set("TESSARIN_CREDENTIAL_STORE", "file");
    }
    void TearDown() override { fs::remove_all(dir); }

    static Settings settings_with(std::string url, SettingOrigin origin = SettingOrigin::flag) {
        Settings settings;
        settings.api_url = url;
        settings.api_url_setting = {std::move(url), origin};
        return settings;
    }

    void write_credentials(const std::string& text) { std::ofstream(dir / "credentials.toml") << text; }

    fs::path dir;
    platform::FakeEnvironment env;
    platform::ScopedEnvironment scoped{env};
    Runtime runtime{1, 1};
};

TEST_F(ClientTest, RefusedBaseUrlsNameWhereTheyCameFrom) {
    struct Case {
        SettingOrigin origin;
        std::string from;
    };
    const Case cases[] = {
        {SettingOrigin::flag, "--api-url"},
        {SettingOrigin::env, "TESSARIN_API_URL"},
        {SettingOrigin::config, (dir / "config.toml").string()},
        {SettingOrigin::default_value, "the default"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        auto base = api::base_url(settings_with("ftp://api.example.test", c.origin));
        ASSERT_FALSE(base.has_value());
        EXPECT_EQ(base.error().message(),
                  "invalid api_url `ftp://api.example.test` (from " + c.from + "): expected an http(s) URL");
        EXPECT_EQ(base.error().hint(),
                  "set a valid URL, e.g. " + std::string(config::DEFAULT_API_URL) + " (`tessarin config get api_url`)");
        EXPECT_EQ(base.error().exit_code, 2);
        EXPECT_EQ(base.error().code(), ErrorCode::invalid_request);
        EXPECT_FALSE(base.error().show_code);
        // The commands' constructors refuse the same way, before any credential is read.
        auto made = auth::api_client(settings_with("ftp://api.example.test", c.origin));
        ASSERT_FALSE(made.has_value());
        EXPECT_EQ(made.error().message(), base.error().message());
    }
}

TEST_F(ClientTest, BaseUrlsAreCheckedAndNormalised) {
    struct Case {
        const char* given;
        const char* result;  // empty: refused with `reason`
        const char* reason;
    };
    const Case cases[] = {
        {"  https://api.example.test/  ", "https://api.example.test", ""},
        {"https://api.example.test/v1///", "https://api.example.test/v1", ""},
        {"api.example.test", "", "relative URL without a base"},
        {"https://api.example.test/?", "", "a username, a password, a query or a fragment cannot be part of it"},
        {"https://api.example.test/#", "", "a username, a password, a query or a fragment cannot be part of it"},
        {"https://someone:hunter2@api.example.test", "", "a username, a password"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        auto base = api::base_url(settings_with(c.given));
        if (*c.result) {
            ASSERT_TRUE(base.has_value()) << base.error().message();
            EXPECT_EQ(*base, c.result);
            continue;
        }
        ASSERT_FALSE(base.has_value());
        EXPECT_THAT(base.error().message(), HasSubstr("(from --api-url): "));
        EXPECT_THAT(base.error().message(), HasSubstr(c.reason));
        EXPECT_THAT(base.error().message(), Not(HasSubstr("hunter2")));
    }
    auto redacted = api::base_url(settings_with("https://someone:hunter2@api.example.test"));
    EXPECT_THAT(redacted.error().message(), StartsWith("invalid api_url `https://***@api.example.test"));
}

TEST_F(ClientTest, AnUnreadableConfigFileFailsWhateverTheOrigin) {
    const std::string file = (dir / "config.toml").string();
    const std::string fault = "config.toml is broken at line 3";
    struct Case {
        const char* name;
        bool quiet;
        bool json;
        std::string message;
    };
    const Case cases[] = {
        // The fault was a warning at the start: the error does not say it again.
        {"at a terminal", false, false, "the settings in " + file + " cannot be used (see the warning above)"},
        // Quiet, there was no warning; a program reading the JSON document sees none.
        {"quiet", true, false, fault},
        {"json", false, true, fault},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (SettingOrigin origin : {SettingOrigin::flag, SettingOrigin::env, SettingOrigin::default_value}) {
            Settings settings = settings_with("https://api.example.test", origin);
            settings.config_error = Text::plain(fault);
            settings.global.quiet = c.quiet;
            settings.style.json = c.json;
            auto made = auth::api_client(settings);
            ASSERT_FALSE(made.has_value());
            EXPECT_EQ(made.error().message(), c.message);
            EXPECT_EQ(made.error().hint(), "fix " + file + " or delete it; refusing to guess the API URL");
            EXPECT_EQ(made.error().exit_code, 2);
            EXPECT_EQ(made.error().code(), ErrorCode::invalid_request);
            auto with_token = auth::api_client_with_token(settings, Secret("tsk_pasted_token"), std::nullopt);
            ASSERT_FALSE(with_token.has_value());
            EXPECT_EQ(with_token.error().message(), c.message);
        }
    }
}

// With no folder for the settings there is no stored file to be read: an
// address given by flag or variable is used without one, the built-in one is
// refused with the folder's own fault.
TEST_F(ClientTest, WithoutAConfigFolderAGivenAddressIsUsed) {
    env.unset("TESSARIN_CONFIG_DIR");
    env.unset("HOME");
    env.home.reset();
    env.set("TESSARIN_API_KEY", "tsk_from_the_environment");
    struct Case {
        SettingOrigin origin;
        bool used;
    };
    for (const Case& c :
         {Case{SettingOrigin::flag, true}, Case{SettingOrigin::env, true}, Case{SettingOrigin::default_value, false}}) {
        SCOPED_TRACE(static_cast<int>(c.origin));
        Settings settings = settings_with("https://api.example.test/", c.origin);
        settings.config_error = Text::plain("cannot locate the config directory: could not locate home directory");
        auto made = auth::api_client(settings);
        if (c.used) {
            ASSERT_TRUE(made.has_value()) << made.error().message();
            EXPECT_EQ(made->base_url, "https://api.example.test");
            continue;
        }
        ASSERT_FALSE(made.has_value());
        EXPECT_EQ(made.error().message(), "cannot locate the config directory: could not locate home directory");
        EXPECT_THAT(made.error().hint().value_or(""), HasSubstr("TESSARIN_CONFIG_DIR"));
        EXPECT_EQ(made.error().exit_code, 1);
    }
}

TEST_F(ClientTest, TheHttpClientChecksItsBaseUrlAgain) {
    auto made = http_client("ftp://api.example.test", Secret("tsk_pasted_token"));
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error().message(), "invalid api_url `ftp://api.example.test`: expected an http(s) URL");
    EXPECT_FALSE(made.error().hint().has_value());
    EXPECT_EQ(made.error().exit_code, 2);

    auto fresh = http_client("https://api.example.test/", std::nullopt);
    ASSERT_TRUE(fresh.has_value()) << fresh.error().message();
    EXPECT_EQ(fresh->base_url, "https://api.example.test");
    EXPECT_NE(fresh->http, nullptr);
    EXPECT_FALSE(fresh->token.has_value());
    EXPECT_FALSE(fresh->source.has_value());
    EXPECT_FALSE(fresh->timeout.has_value());
    EXPECT_EQ(fresh->wait, std::chrono::seconds(15));
    EXPECT_FALSE(fresh->on_wait);
}

TEST_F(ClientTest, TheCredentialInForceAndTheSettingsGoIntoTheClient) {
    Settings settings = settings_with("https://api.example.test/");
    settings.wait = std::chrono::seconds(0);
    settings.timeout = std::chrono::seconds(7);
    settings.global.quiet = true;

    // Nobody logged in is no error here; requests that need a token fail later.
    auto none = auth::api_client(settings);
    ASSERT_TRUE(none.has_value()) << none.error().message();
    EXPECT_FALSE(none->token.has_value());
    EXPECT_FALSE(none->source.has_value());
    EXPECT_EQ(none->wait, std::chrono::seconds(0));
    EXPECT_EQ(none->timeout, std::chrono::seconds(7));
    EXPECT_FALSE(none->on_wait);  // quiet

    // The login is looked up under the normalised base URL.
    write_credentials("[\"https://api.example.test\"]\ntoken = \"tsk_from_file\"\n");
    auto stored = auth::api_client(settings);
    ASSERT_TRUE(stored.has_value()) << stored.error().message();
    EXPECT_EQ(stored->token->view(), "tsk_from_file");
    EXPECT_EQ(stored->source, CredentialSource::file);

    env.set("TESSARIN_API_KEY", "  tsk_from_env\n");
    auto from_env = auth::api_client(settings);
    ASSERT_TRUE(from_env.has_value());
    EXPECT_EQ(from_env->token->view(), "tsk_from_env");
    EXPECT_EQ(from_env->source, CredentialSource::env);

    auto given = auth::api_client_with_token(settings, Secret("tsk_just_made"), CredentialSource::keychain);
    ASSERT_TRUE(given.has_value()) << given.error().message();
    EXPECT_EQ(given->token->view(), "tsk_just_made");
    EXPECT_EQ(given->source, CredentialSource::keychain);
    EXPECT_EQ(given->timeout, std::chrono::seconds(7));
    EXPECT_FALSE(given->on_wait);
}

TEST_F(ClientTest, ACorruptCredentialsFileFailsTheConstruction) {
    write_credentials("[\"https://api.example.test\"\ntoken = \n");
    auto made = auth::api_client(settings_with("https://api.example.test"));
    ASSERT_FALSE(made.has_value());
    EXPECT_THAT(made.error().message(), HasSubstr("credentials.toml"));
}

TEST_F(ClientTest, RequestsIdentifyTheClientAndRedirectsAreNotFollowed) {
    FakeService service;
    env.set("TESSARIN_API_KEY", "tsk_live_0123456789abcdef");
    auto made = auth::api_client(settings_with(service.base_url()));
    ASSERT_TRUE(made.has_value()) << made.error().message();

    auto me_answer = runtime.block_on(me(*made));
    ASSERT_TRUE(me_answer.has_value()) << me_answer.error().message();
    const auto got = service.requests().at(0);
    EXPECT_EQ(got.header("user-agent"), "tessarin-cli/0.1.1");
    EXPECT_EQ(got.header("authorization"), "Bearer tsk_live_0123456789abcdef");

    service.plan("GET", "/v1/me", Answer::redirect(302, service.base_url() + "/elsewhere"));
    auto moved = runtime.block_on(me(*made));
    ASSERT_FALSE(moved.has_value());
    EXPECT_THAT(moved.error().message(), HasSubstr("redirect"));
    EXPECT_EQ(service.count("GET", "/elsewhere"), 0u);
}

}  // namespace
}  // namespace tessarin::api
