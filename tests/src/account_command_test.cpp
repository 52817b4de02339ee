// `whoami` and `usage` against the local test service, and the usage and
// caller lines they print.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/env.hpp"
#include "src/auth/credential.hpp"
#include "src/base/runtime.hpp"
#include "src/commands/account.hpp"
#include "src/session/settings.hpp"
#include "tests/fake_service/service.hpp"
#include "tests/src/service_for_tests.hpp"
#include "tests/src/stream_capture.hpp"
#include "tests/src/usage_rows.hpp"
#include "tests/support/fake_keychain.hpp"

namespace tessarin::commands::account {
namespace {

namespace fs = std::filesystem;
using fake::Answer;
using fake::FakeService;
using protocol::Channel;
using protocol::UsageKind;
using ::testing::HasSubstr;

using testing_support::usage_row;

TEST(UsageLines, DatesSumAcrossChannelsAndKindsInByteOrderWithTheTotalsLast) {
    const std::vector<api::UsageTotal> rows = {
        usage_row("2026-12-02", 30, Channel::api, UsageKind::query, 3),
        usage_row("2026-12-01", 1, Channel::interactive, UsageKind::query, 1),
        usage_row("2026-12-02", 100, Channel::interactive, UsageKind::ask, 5),
        usage_row("2026-12-02", 0.5, Channel::unknown, UsageKind::step_check, 2),
    };
    EXPECT_EQ(render_usage_lines(rows, false),
              "2026-12-01  1 query    interactive 1 credit     api 0 credits   total 1 credit\n"
              "2026-12-02  5 queries  interactive 100 credits  api 30 credits  total 130.5 credits\n"
              "all         6 queries  interactive 101 credits  api 30 credits  total 131.5 credits");
}

TEST(UsageLines, MonthsAreCutAtACharacterAndWidthsCountCharacters) {
    const std::vector<api::UsageTotal> rows = {
        usage_row("2026-12-01", 1, Channel::api, UsageKind::query, 1),
        usage_row("2026-1\xC3\xA9xx", 1, Channel::api, UsageKind::query, 1),
        usage_row("2026-11", 1, Channel::api, UsageKind::query, 1),
    };
    const std::string lines = render_usage_lines(rows, true);
    EXPECT_EQ(lines,
              "2026-11    1 query    interactive 0 credits  api 1 credit   total 1 credit\n"
              "2026-12    1 query    interactive 0 credits  api 1 credit   total 1 credit\n"
              "2026-1\xC3\xA9xx  1 query    interactive 0 credits  api 1 credit   total 1 credit\n"
              "all        3 queries  interactive 0 credits  api 3 credits  total 3 credits");
}

TEST(UsageLines, TheDateColumnIsCleaned) {
    const std::string lines = render_usage_lines({usage_row("2026-12-01\x1b[2J\u202E", 1)}, false);
    for (const char* bad : {"\x1b", "\u202E"}) EXPECT_THAT(lines, ::testing::Not(HasSubstr(bad)));
    EXPECT_THAT(lines, HasSubstr("2026-12-01"));
}

TEST(CallerLines, TodayOnlyWhenKnownWithTheLimitsUnitAlone) {
    protocol::CallerLimits caller{
        .surface = protocol::Surface::agents, .effort = protocol::Effort::deep, .max_credits = 1000};
    EXPECT_THAT(render_caller_lines(caller),
                ::testing::ElementsAre("this credential: agents, effort up to deep, at most 1000 credits a query"));
    caller.today = protocol::CallerToday{.spent = 2.5, .limit = 10};
    EXPECT_EQ(render_caller_lines(caller).at(1), "spent today: 2.5 of 10 credits");
    caller.today->limit.reset();
    EXPECT_EQ(render_caller_lines(caller).at(1), "spent today: 2.5 credits");
}

struct AccountRun {
    std::expected<void, CliError> outcome;
    std::string out;
    std::string err;
};

class AccountCommands : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tessarin-account-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        env.set("TESSARIN_CONFIG_DIR", dir.string());
        env.set("TESSARIN_API_KEY", "tsk_account_key");
        service.reset();
        settings.api_url = service.base_url();
        settings.api_url_setting = {service.base_url(), config::SettingOrigin::flag};
        std::ifstream in(FakeService::default_fixtures() / "me.json");
        account = nlohmann::ordered_json::parse(in);
    }
    void TearDown() override { fs::remove_all(dir); }

    template <class Task>
    AccountRun capture(Task task) {
        testing_support::StreamCapture out(1), err(2);
        AccountRun r{runtime.block_on(std::move(task)), "", ""};
        r.out = out.take();
        r.err = err.take();
        return r;
    }
    AccountRun run_whoami() {
        service.plan("GET", "/v1/me", Answer::json(200, account.dump()));
        return capture(whoami(settings));
    }
    AccountRun run_usage(cli::UsageArgs args) { return capture(usage(args, settings)); }

    FakeService& service = testing_support::command_service();
    fs::path dir;
    platform::FakeEnvironment env;
    platform::ScopedEnvironment scoped{env};
    testing_support::FakeKeychain chain;
    auth::ScopedKeychain scoped_chain{chain};
    nlohmann::ordered_json account;
    Settings settings;
    Runtime runtime{1, 1};
};

TEST_F(AccountCommands, WhoamiNamesTheCredentialInForceAndWhatItSpends) {
    AccountRun r = run_whoami();
    ASSERT_TRUE(r.outcome) << r.outcome.error().message();
    EXPECT_TRUE(r.out.starts_with("email: someone@example.com (verified)\nplan: free\n")) << r.out;
    EXPECT_THAT(r.out, HasSubstr("\ncredential: API key from TESSARIN_API_KEY, spends the api balance\n"));

    env.unset("TESSARIN_API_KEY");
    chain.entries[{"tessarin", service.base_url()}] = "signin_token";
    account["allowed"]["cli_queries"] = false;
    r = run_whoami();
    ASSERT_TRUE(r.outcome);
    EXPECT_THAT(r.out, HasSubstr("\ncredential: sign-in from the OS keychain, runs no queries on this plan\n"));

    env.set("TESSARIN_CREDENTIAL_STORE", "file");
    ASSERT_TRUE(auth::store_login_in_file(service.base_url(), "signin_file"));
    account.erase("allowed");
    r = run_whoami();
    ASSERT_TRUE(r.outcome);
    EXPECT_THAT(r.out, HasSubstr("\ncredential: sign-in from the credentials file, spends the interactive balance\n"));
}

TEST_F(AccountCommands, WhoamiPrintsCallerLinesThenPacksInTheServicesOrder) {
    account["caller"] = {{"surface", "cli"}, {"effort", "standard"}, {"max_credits", 300}};
    account["balances"]["packs"] =
        nlohmann::json::array({{{"amount", 500}, {"remaining", 120.25}, {"expires_at", "2027-03-01\x1b[31m\u202E"}},
                               {{"amount", 100}, {"remaining", 100}, {"expires_at", "2026-12-31"}}});
    const AccountRun r = run_whoami();
    ASSERT_TRUE(r.outcome) << r.outcome.error().message();
    EXPECT_THAT(r.out, HasSubstr("\nthis credential: cli, effort up to standard, at most 300 credits a query\n"
                                 "pack: 120.2 of 500 credits left, ends 2027-03-01"));
    EXPECT_THAT(r.out, HasSubstr("\npack: 100 of 100 credits left, ends 2026-12-31\n"));
    EXPECT_THAT(r.out, ::testing::Not(HasSubstr("\x1b")));
    EXPECT_THAT(r.out, ::testing::Not(HasSubstr("\u202E")));
}

TEST_F(AccountCommands, WhoamiJsonIsTheAnswerAsSentWithoutACredentialLine) {
    settings.style.json = true;
    account["zz_new_member"] = 1;
    const AccountRun r = run_whoami();
    ASSERT_TRUE(r.outcome);
    EXPECT_EQ(nlohmann::ordered_json::parse(r.out), account);
    EXPECT_EQ(nlohmann::ordered_json::parse(r.out).begin().key(), "id");
    EXPECT_THAT(r.out, ::testing::Not(HasSubstr("credential:")));
}

TEST_F(AccountCommands, UsageWindowIsCheckedBeforeAnythingIsSent) {
    struct Case {
        bool months;
        std::optional<std::uint32_t> limit;
        std::string message;  // empty: sent
        std::string target;
    };
    for (const Case& c : std::vector<Case>{
             {false, 0, "`0` is out of range: --limit counts days, from 1 to 400", ""},
             {false, 401, "`401` is out of range: --limit counts days, from 1 to 400", ""},
             {true, 121, "`121` is out of range: --limit counts months with --months, from 1 to 120", ""},
             {true, 400, "`400` is out of range: --limit counts months with --months, from 1 to 120", ""},
             {false, std::nullopt, "", "/v1/usage?period=day&limit=30"},
             {true, std::nullopt, "", "/v1/usage?period=month&limit=12"},
             {false, 400, "", "/v1/usage?period=day&limit=400"},
         }) {
        service.reset();
        const AccountRun r = run_usage(cli::UsageArgs{c.months, c.limit});
        if (!c.message.empty()) {
            ASSERT_FALSE(r.outcome) << c.message;
            EXPECT_EQ(r.outcome.error().message(), c.message);
            EXPECT_EQ(r.outcome.error().exit_code, 2);
            EXPECT_TRUE(service.requests().empty());
            continue;
        }
        ASSERT_TRUE(r.outcome) << r.outcome.error().message();
        ASSERT_EQ(service.requests().size(), 1u);
        EXPECT_EQ(service.requests()[0].target, c.target);
    }
}

TEST_F(AccountCommands, UsageWithoutActivityIsANoteAndJsonTheEmptyArray) {
    struct Case {
        bool json;
        bool quiet;
        bool months;
        std::string out;
        std::string err;
    };
    for (const Case& c : std::vector<Case>{
             {false, false, false, "", "no queries in the last 30 days\n"},
             {false, false, true, "", "no queries in the last 12 months\n"},
             {false, true, false, "", ""},
             {true, false, false, "[]\n", ""},
         }) {
        settings.style.json = c.json;
        settings.global.quiet = c.quiet;
        const AccountRun r = run_usage(cli::UsageArgs{c.months, std::nullopt});
        ASSERT_TRUE(r.outcome);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
    service.plan("GET", "/v1/usage",
                 Answer::json(200, R"([{"date":"2026-12-01","period":"day","channel":"api","kind":"query",)"
                                   R"("count":2,"credits":4,"zz":1}])"));
    settings.style.json = false;
    settings.global.quiet = false;
    const AccountRun r = run_usage(cli::UsageArgs{});
    ASSERT_TRUE(r.outcome);
    EXPECT_EQ(r.err, "dates are UTC\n");
    EXPECT_EQ(r.out,
              "2026-12-01  2 queries  interactive 0 credits  api 4 credits  total 4 credits\n"
              "all         2 queries  interactive 0 credits  api 4 credits  total 4 credits\n");
}

TEST_F(AccountCommands, TheRichPageStillPrintsWhenTheAccountCannotBeHad) {
    settings.style.pages = Presentation::rich;
    const std::string row =
        R"([{"date":"2026-12-01","period":"day","channel":"api","kind":"query","count":2,"credits":4}])";
    for (bool account_fails : {false, true}) {
        service.reset();
        service.plan("GET", "/v1/usage", Answer::json(200, row));
        if (account_fails) service.plan("GET", "/v1/me", Answer::error(500, "internal", "down"));
        const AccountRun r = run_usage(cli::UsageArgs{});
        ASSERT_TRUE(r.outcome) << r.outcome.error().message();
        EXPECT_THAT(r.out, HasSubstr("Usage"));
        EXPECT_THAT(r.out, HasSubstr("4 credits"));
        EXPECT_EQ(r.out.find("Available") != std::string::npos, !account_fails) << r.out;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(service.count("GET", "/v1/me"), 1u);
    }
}

}  // namespace
}  // namespace tessarin::commands::account
