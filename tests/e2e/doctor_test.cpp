// The doctor command end to end: the built binary against the local test
// service, as text in a pipe and as JSON in a pipe and on a terminal.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/e2e/e2e_util.hpp"
#include "tests/e2e/service_run.hpp"
#include "tests/fake_service/service.hpp"
#include "tests/support/not_a_file.hpp"
#include "tests/support/test_key.hpp"

namespace {

using json = nlohmann::ordered_json;
using tessarin_e2e::Result;
using tessarin_e2e::Sandbox;
using testing::HasSubstr;
using testing::Not;

// gtest builds a new fixture for each test, so the files of one test's sandbox and the requests
// counted by its service do not carry over to another. Within one test both do: a second run sees
// what the first one left.
class DoctorRun : public testing::Test {
protected:
    Result run(const std::string& args, const std::string& env = "", bool terminal = false) {
        return tessarin_e2e::run_with_service(box, service.base_url(), args, env, std::nullopt, terminal);
    }
    std::string key_env() const { return std::string("TESSARIN_API_KEY=") + test_support::kTestKey; }

    tessarin::fake::FakeService service;
    Sandbox box;
};

TEST_F(DoctorRun, AHealthyInstallationExitsWithZeroAndAMissingLoginWithOne) {
    Result r = run("doctor", key_env());
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("\nok   api: reachable and ready\nok   login: someone@example.com via "
                                 "TESSARIN_API_KEY, plan free\n"));
    // Five blanks stand where other entries have "ok   " or "fail ", so the names line up; an
    // entry of this kind carries no verdict.
    EXPECT_TRUE(r.out.starts_with("     version: ")) << r.out;
    EXPECT_THAT(r.out, HasSubstr("\n     api_url: " + service.base_url() + "\n"));
    EXPECT_THAT(r.out, Not(HasSubstr(test_support::kTestKey)));
    EXPECT_EQ(service.count("GET", "/readyz"), 1u);
    EXPECT_EQ(service.count("GET", "/v1/me"), 1u);

    r = run("doctor");
    EXPECT_EQ(r.code, 1) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("\nfail login: not logged in: run `tessarin login`\n"));
    // The count covers both runs, as the service is not reset in between. It stays at 1 because a
    // run without a key must not ask for the account.
    EXPECT_EQ(service.count("GET", "/v1/me"), 1u);
}

TEST_F(DoctorRun, AHarnessFileThatIsNoFileIsNotWaitedOn) {
    box.time_limit = std::chrono::seconds(20);
    for (const auto& c : tessarin::testing_support::NOT_A_FILE) {
        SCOPED_TRACE(c.name);
        // ASSERT rather than EXPECT: were the path not put in place, doctor would find nothing odd
        // there and the round would pass without testing anything.
        ASSERT_TRUE(tessarin::testing_support::put_not_a_file(box.root / ".cursor" / "mcp.json", c.kind));
        ASSERT_TRUE(tessarin::testing_support::put_not_a_file(box.root / ".codex" / "config.toml", c.kind));
        const Result r = run("doctor", key_env());
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.code, 0) << r.out << r.err;
    }
}

TEST_F(DoctorRun, AnInvalidAddressGivesNoNetworkEntries) {
    // Calls the helper directly, since run() always passes the address of the local service.
    Result r = tessarin_e2e::run_with_service(box, "ftp://api.example", "doctor", key_env());
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_THAT(r.out, HasSubstr("\nfail api_url: "));
    EXPECT_THAT(r.out, Not(HasSubstr("\nok   api")));
    EXPECT_THAT(r.out, Not(HasSubstr("login")));
    // The service is up during this run, so an empty list also shows that doctor did not fall back
    // to it.
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(DoctorRun, JsonIsIndentedOnATerminalAndCompactInAPipe) {
    const Result piped = run("--json doctor");
    // No key is given, so the login fails and the exit code is 1; the whole document must still
    // arrive on stdout.
    EXPECT_EQ(piped.code, 1) << piped.err;
    EXPECT_EQ(std::count(piped.out.begin(), piped.out.end(), '\n'), 1) << piped.out;
    const json doc = json::parse(piped.out);

    Result shown = run("--json doctor", "", true);
    EXPECT_EQ(shown.code, 1) << shown.out;
    // A terminal turns each line feed into a carriage return and a line feed; the returns go
    // before the text is compared.
    shown.out.erase(std::remove(shown.out.begin(), shown.out.end(), '\r'), shown.out.end());
    EXPECT_TRUE(shown.out.starts_with("[\n  {\n    \"name\": \"version\",\n")) << shown.out;
    // ordered_json keeps its keys in order and compares them so, which makes this check the order
    // of the fields as well as their values.
    EXPECT_EQ(json::parse(shown.out), doc);
    ASSERT_TRUE(doc.is_array());
    EXPECT_EQ(doc.back()["name"], "update");
}

// Doctor changes nothing of its own: in a pipe it leaves the configuration
// folder as it was; at a terminal a first run writes the commented
// config.toml, as any command does.
TEST_F(DoctorRun, ChangesNothingButTheFirstRunFileAtATerminal) {
    namespace fs = std::filesystem;
    // Sorted, because directory iteration has no fixed order. A folder that does not exist gives
    // the same empty list as an empty one.
    const auto entries = [&] {
        std::vector<std::string> names;
        if (fs::exists(box.config))
            for (const auto& e : fs::recursive_directory_iterator(box.config))
                names.push_back(fs::relative(e.path(), box.config).string());
        std::sort(names.begin(), names.end());
        return names;
    };
    // The run in a pipe has to come first: the one at a terminal writes config.toml, and the list
    // would no longer be empty.
    EXPECT_EQ(run("doctor", key_env()).code, 0);
    EXPECT_EQ(entries(), std::vector<std::string>{});
    const Result shown = run("doctor", key_env(), true);
    EXPECT_EQ(shown.code, 0) << shown.out;
    EXPECT_TRUE(fs::is_regular_file(box.config / "config.toml"));
}

}  // namespace
