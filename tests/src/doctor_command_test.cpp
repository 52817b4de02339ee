// The doctor command in-process against the local test service: which
// entries it gives and when, the login it names, the credentials file's bits,
// the timers of its network checks, and the marks and JSON it prints.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/clock.hpp"
#include "platform/env.hpp"
#include "protocol/error.hpp"
#include "src/auth/credential.hpp"
#include "src/base/runtime.hpp"
#include "src/cli/definition.hpp"
#include "src/commands/doctor.hpp"
#include "l10n/render.hpp"
#include "src/session/settings.hpp"
#include "tests/fake_service/service.hpp"
#include "tests/src/service_for_tests.hpp"
#include "tests/src/stream_capture.hpp"
#include "tests/support/fake_keychain.hpp"

namespace tessarin::commands::doctor {
namespace {

namespace fs = std::filesystem;
using fake::Answer;
using fake::FakeService;
using ::testing::HasSubstr;

/// One entry as it is shown: the rendered name, the status word, the rendered detail.
using Shown = std::tuple<std::string, std::string, std::string>;

std::vector<Shown> shown(const std::vector<DoctorCheck>& list) {
    std::vector<Shown> out;
    for (const DoctorCheck& check : list) {
        const char* word = check.status == CheckStatus::Ok ? "ok" : check.status == CheckStatus::Fail ? "fail" : "info";
        out.emplace_back(render_text_to_string(check.name), word, render_text_to_string(check.detail));
    }
    return out;
}

std::vector<std::string> names_of(const std::vector<Shown>& list) {
    std::vector<std::string> out;
    for (const auto& entry : list) out.push_back(std::get<0>(entry));
    return out;
}

const Shown* find_entry(const std::vector<Shown>& list, std::string_view name) {
    for (const auto& entry : list) {
        if (std::get<0>(entry) == name) return &entry;
    }
    return nullptr;
}

std::string file_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

struct DoctorRun {
    std::expected<std::uint8_t, CliError> outcome;
    std::string out;
};

class DoctorCommand : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tessarin-doctor-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "home");
        env.set("TESSARIN_CONFIG_DIR", (dir / "cfg").string());
        env.set("HOME", (dir / "home").string());
        env.set("TESSARIN_API_KEY", "tsk_doctor_key_0123456789");
        service.reset();
        settings.api_url = service.base_url();
        settings.api_url_setting = {service.base_url(), config::SettingOrigin::flag};
        std::ifstream in(FakeService::default_fixtures() / "me.json");
        account = nlohmann::ordered_json::parse(in);
    }
    void TearDown() override { fs::remove_all(dir); }

    // A fresh log and the planned answers for each run.
    void plan_answers() {
        service.reset();
        if (ready_answer) service.plan("GET", "/readyz", *ready_answer);
        service.plan("GET", "/v1/me", me_answer ? *me_answer : Answer::json(200, account.dump()));
    }
    std::vector<Shown> list(std::chrono::milliseconds limit = CHECK_LIMIT,
                            const platform::Clock& clock = platform::real_clock()) {
        plan_answers();
        auto made = runtime.block_on(checks(settings, limit, clock));
        EXPECT_TRUE(made) << made.error().message();
        return made ? shown(*made) : std::vector<Shown>{};
    }
    DoctorRun run_doctor() {
        plan_answers();
        testing_support::StreamCapture out(1);
        DoctorRun r{runtime.block_on(run(settings)), ""};
        r.out = out.take();
        return r;
    }
    std::vector<std::string> targets() const {
        std::vector<std::string> out;
        for (const auto& request : service.requests()) out.push_back(request.method + " " + request.target);
        return out;
    }

    FakeService& service = testing_support::command_service();
    fs::path dir;
    platform::FakeEnvironment env;
    platform::ScopedEnvironment scoped{env};
    testing_support::FakeKeychain chain;
    auth::ScopedKeychain scoped_chain{chain};
    nlohmann::ordered_json account;
    std::optional<Answer> ready_answer;
    std::optional<Answer> me_answer;
    Settings settings;
    // Two blocking threads: a check left running past its timer must not hold up the next.
    Runtime runtime{1, 2};
};

TEST_F(DoctorCommand, AHealthyInstallationPassesWithOnlyTheTwoRequests) {
    const auto entries = list();
    const std::vector<Shown> expected = {
        {"version", "info", cli::version_text()},
        {"api_url", "info", service.base_url()},
        {"config", "info", (dir / "cfg" / "config.toml").string()},
        {"api", "ok", "reachable and ready"},
        {"login", "ok", "someone@example.com via TESSARIN_API_KEY, plan free"},
        {"integrations", "info", "none installed: run `tessarin setup`"},
        {"update", "info", "mode notify; update with `tessarin update`"},
    };
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(targets(), (std::vector<std::string>{"GET /readyz", "GET /v1/me"}));
    EXPECT_EQ(service.requests().back().header("authorization"), "Bearer tsk_doctor_key_0123456789");
    // Nothing was written: no configuration file, no credentials.
    EXPECT_FALSE(fs::exists(dir / "cfg"));
}

TEST_F(DoctorCommand, TheLoginNamesTheAccountItsSourceAndPlan) {
    env.unset("TESSARIN_API_KEY");
    auto entries = list();
    EXPECT_EQ(*find_entry(entries, "login"), Shown("login", "fail", "not logged in: run `tessarin login`"));
    EXPECT_EQ(targets(), std::vector<std::string>{"GET /readyz"});

    chain.entries[{"tessarin", service.base_url()}] = "signin_token_from_keychain";
    account.erase("email");
    account["plan"] = "pro";
    entries = list();
    EXPECT_EQ(*find_entry(entries, "login"), Shown("login", "ok", "account via OS keychain, plan pro"));

    account["plan"] = "enterprise";
    entries = list();
    EXPECT_EQ(*find_entry(entries, "login"), Shown("login", "ok", "account via OS keychain, plan unknown"));

    me_answer = Answer::error(401, "unauthenticated", "token revoked");
    const auto failed = list();
    EXPECT_EQ(std::get<1>(*find_entry(failed, "login")), "fail");
    EXPECT_THAT(std::get<2>(*find_entry(failed, "login")), HasSubstr("token revoked"));
}

TEST_F(DoctorCommand, TheCredentialsFileIsPrivateOnlyWithoutGroupOrOtherBits) {
    EXPECT_EQ(find_entry(list(), "credentials permissions"), nullptr);

    env.unset("TESSARIN_API_KEY");
    env.set("TESSARIN_CREDENTIAL_STORE", "file");
    ASSERT_TRUE(auth::store_login_in_file(service.base_url(), "signin_token_from_file"));
    const fs::path file = dir / "cfg" / "credentials.toml";
    const std::string before = file_text(file);
    account.erase("email");
    account["plan"] = "pro";
    auto entries = list();
    EXPECT_EQ(names_of(entries), (std::vector<std::string>{"version", "api_url", "config", "credentials permissions",
                                                           "api", "login", "integrations", "update"}));
    EXPECT_EQ(*find_entry(entries, "credentials permissions"),
              Shown("credentials permissions", "ok", "readable by you only"));
    EXPECT_EQ(*find_entry(entries, "login"), Shown("login", "ok", "account via credentials file, plan pro"));

    fs::permissions(file, fs::perms(0644));
    entries = list();
    EXPECT_EQ(*find_entry(entries, "credentials permissions"),
              Shown("credentials permissions", "fail",
                    file.string() + " is readable by others (mode 0644): run chmod 600 on it"));
    // It is told, not mended.
    EXPECT_EQ(fs::status(file).permissions(), fs::perms(0644));
    EXPECT_EQ(file_text(file), before);
    EXPECT_EQ(run_doctor().outcome.value_or(99), 1);
}

TEST_F(DoctorCommand, AnInvalidAddressLeavesOutTheNetworkChecks) {
    settings.api_url_setting = {"ftp://api.example", config::SettingOrigin::flag};
    const auto entries = list();
    EXPECT_EQ(names_of(entries), (std::vector<std::string>{"version", "api_url", "config", "integrations", "update"}));
    EXPECT_EQ(std::get<1>(entries[1]), "fail");
    EXPECT_THAT(std::get<2>(entries[1]), HasSubstr("ftp://api.example"));
    EXPECT_TRUE(service.requests().empty());
    EXPECT_EQ(run_doctor().outcome.value_or(99), 1);
}

TEST_F(DoctorCommand, AnUnansweredCheckFailsOnItsOwnTimerAndTheLoginStillRuns) {
    ready_answer = Answer::json(200, "ok");
    ready_answer->delay = std::chrono::milliseconds(3000);
    const auto entries = list(std::chrono::milliseconds(200));
    EXPECT_EQ(*find_entry(entries, "api"), Shown("api", "fail", "no answer within 0.2 s"));
    EXPECT_EQ(std::get<1>(*find_entry(entries, "login")), "ok");
}

/// A clock that moves on by `step` each time it is read: whatever a check
/// gets, it gets after its deadline.
class SteppingClock final : public platform::Clock {
public:
    explicit SteppingClock(Duration step) : step_(step) {}
    TimePoint now() const override { return TimePoint{} + step_ * ++reads_; }
    void sleep_for(Duration) override {}

private:
    Duration step_;
    mutable std::atomic<int> reads_{0};
};

// The request's own time-out starts after the check's timer and so ends after
// it: what comes past the deadline, that failure or any other answer, is the
// timer's "no answer", never the transport's words.
TEST_F(DoctorCommand, WhatComesAfterTheDeadlineIsNoAnswer) {
    ready_answer = Answer::json(200, "ok");
    ready_answer->delivery = Answer::Delivery::reset;
    const SteppingClock late(CHECK_LIMIT);
    const auto entries = list(CHECK_LIMIT, late);
    EXPECT_EQ(*find_entry(entries, "api"), Shown("api", "fail", "no answer within 5 s"));
    EXPECT_EQ(*find_entry(entries, "login"), Shown("login", "fail", "no answer within 5 s"));
}

TEST_F(DoctorCommand, AnUpdaterThatCannotBeConfiguredIsOnlyReported) {
    env.unset("HOME");
    const auto entries = list();
    const Shown& update = *find_entry(entries, "update");
    EXPECT_EQ(std::get<1>(update), "info");
    EXPECT_THAT(std::get<2>(update), ::testing::StartsWith("mode notify; "));
    EXPECT_EQ(run_doctor().outcome.value_or(99), 0);

    env.set("TESSARIN_UPDATE", "off");
    EXPECT_THAT(std::get<2>(*find_entry(list(), "update")), ::testing::StartsWith("mode off; "));
}

TEST_F(DoctorCommand, TextAndJsonCarryTheSameEntriesAndExitCode) {
    env.unset("TESSARIN_API_KEY");
    settings.style.pages = Presentation::markdown;
    const DoctorRun text = run_doctor();
    ASSERT_TRUE(text.outcome);
    EXPECT_EQ(*text.outcome, 1);
    EXPECT_THAT(text.out, HasSubstr("\nok   api: reachable and ready\nfail login: not logged in"));
    EXPECT_TRUE(text.out.starts_with("     version: ")) << text.out;

    settings.style.json = true;
    const DoctorRun compact = run_doctor();
    ASSERT_TRUE(compact.outcome);
    EXPECT_EQ(*compact.outcome, 1);
    EXPECT_EQ(std::count(compact.out.begin(), compact.out.end(), '\n'), 1);
    const auto doc = nlohmann::ordered_json::parse(compact.out);
    ASSERT_EQ(doc.size(), 7u);
    EXPECT_EQ(doc[4].dump(), R"({"name":"login","status":"fail","detail":"not logged in: run `tessarin login`"})");
    EXPECT_EQ(doc[3]["status"], "ok");
    EXPECT_EQ(doc[0]["status"], "info");

    settings.style.stdout_terminal = true;
    const DoctorRun pretty = run_doctor();
    ASSERT_TRUE(pretty.outcome);
    EXPECT_EQ(nlohmann::ordered_json::parse(pretty.out), doc);
    EXPECT_TRUE(pretty.out.starts_with("[\n  {\n    \"name\": \"version\",\n    \"status\": \"info\",\n"))
        << pretty.out;
    EXPECT_TRUE(pretty.out.ends_with("\n  }\n]\n")) << pretty.out;
}

TEST_F(DoctorCommand, TheHarnessesFilesAreReadBackAndALocalServerIsStale) {
    const auto write = [this](const fs::path& relative, const nlohmann::ordered_json& servers) {
        const fs::path path = dir / "home" / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << nlohmann::ordered_json{{"mcpServers", servers}}.dump();
    };
    const auto integrations = [this] { return *find_entry(list(), "integrations"); };
    const std::string stale =
        ": what is recorded there is a local server this version does not have -- run `tessarin setup` again";

    write(".gemini/settings.json", {{"tessarin", {{"command", "/nowhere/tessarin"}, {"args", {"mcp"}}}}});
    EXPECT_EQ(integrations(), Shown("integrations", "fail", "skill: -; mcp: -; gemini-cli" + stale));

    // Both on one URL: one group, in the table's order.
    write(".gemini/settings.json", {{"tessarin", {{"httpUrl", "https://api.example/mcp"}}}});
    write(".cursor/mcp.json", {{"tessarin", {{"url", "https://api.example/mcp"}}}, {"other", {{"url", "x"}}}});
    fs::create_directories(dir / "home" / ".agents" / "skills" / "tessarin");
    std::ofstream(dir / "home" / ".agents" / "skills" / "tessarin" / "SKILL.md") << "skill";
    EXPECT_EQ(integrations(), Shown("integrations", "info",
                                    "skill: codex, pi, generic; mcp: gemini-cli, cursor at https://api.example/mcp"));

    // URLs that differ in case are two groups, capitals first.
    write(".gemini/settings.json", {{"tessarin", {{"httpUrl", "https://API.example/mcp"}}}});
    EXPECT_EQ(
        std::get<2>(integrations()),
        "skill: codex, pi, generic; mcp: gemini-cli at https://API.example/mcp, cursor at https://api.example/mcp");
}

TEST(DoctorReport, MarksByPageAndOnlyTheMarkColoured) {
    const std::vector<DoctorCheck> list = {
        {Text::plain("a"), CheckStatus::Ok, Text::plain("x")},
        {Text::plain("b"), CheckStatus::Fail, Text::plain("y")},
        {Text::plain("c"), CheckStatus::Info, Text::plain("z\x1b[2J")},
    };
    struct Case {
        bool rich;
        bool color;
        std::string text;
    };
    const std::vector<Case> cases = {
        {true, false, "\u2714 a: x\n\u2718 b: y\n\u00b7 c: z[2J"},
        {true, true, "\x1b[32m\u2714\x1b[0m a: x\n\x1b[31m\u2718\x1b[0m b: y\n\x1b[2m\u00b7\x1b[0m c: z[2J"},
        {false, false, "ok   a: x\nfail b: y\n     c: z[2J"},
        {false, true, "\x1b[32mok  \x1b[0m a: x\n\x1b[31mfail\x1b[0m b: y\n\x1b[2m    \x1b[0m c: z[2J"},
    };
    for (const Case& c : cases) EXPECT_EQ(render_text(list, c.rich, c.color), c.text) << c.rich << c.color;
}

TEST(DoctorReport, AnErrorShowsItsCodeOnlyWhenAsked) {
    protocol::ApiError body;
    body.code = protocol::ErrorCode::rate_limited;
    body.message = "slow down";
    body.hint = "wait";
    EXPECT_EQ(render_text_to_string(detail_text(body, true)), "rate_limited: slow down");
    EXPECT_EQ(render_text_to_string(detail_text(body, false)), "slow down");
}

TEST(DoctorReport, IntegrationsGroupRemoteEntriesByUrlAndNameTheStaleOnes) {
    struct Case {
        std::vector<std::string> skills;
        std::vector<ServerEntry> servers;
        std::string status;
        std::string detail;
    };
    const std::string https = "https://api.example/mcp";
    const std::vector<Case> cases = {
        {{}, {}, "info", "none installed: run `tessarin setup`"},
        {{"claude", "codex"}, {}, "info", "skill: claude, codex; mcp: -"},
        {{},
         {{std::nullopt, "gemini"}},
         "fail",
         "skill: -; mcp: -; gemini: what is recorded there is a local server this version does not have -- run "
         "`tessarin setup` again"},
        {{"claude"},
         {{https, "claude"}, {"https://API.example/mcp", "codex"}, {https, "copilot"}, {https, "copilot"}},
         "info",
         "skill: claude; mcp: codex at https://API.example/mcp, claude, copilot, copilot at " + https},
        {{},
         {{https, "claude"}, {std::nullopt, "codex"}, {std::nullopt, "pi"}},
         "fail",
         "skill: -; mcp: claude at " + https +
             "; codex, pi: what is recorded there is a local server this version does not have -- run `tessarin "
             "setup` again"},
    };
    for (const Case& c : cases) {
        const DoctorCheck check = integrations_check(c.skills, c.servers);
        const auto entry = shown({check}).front();
        EXPECT_EQ(std::get<0>(entry), "integrations");
        EXPECT_EQ(std::get<1>(entry), c.status) << c.detail;
        EXPECT_EQ(std::get<2>(entry), c.detail);
    }
}

}  // namespace
}  // namespace tessarin::commands::doctor
