// The account's answers never show the credential whole: the built binary
// against the local test service, which puts the planted key in the texts of
// /v1/me, /v1/keys, /v1/usage and /readyz, whole and split by a sequence a
// terminal would act on. Every command that shows them is run in text and
// JSON, with the log at its most verbose too.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/e2e/e2e_util.hpp"
#include "tests/e2e/service_run.hpp"
#include "tests/fake_service/service.hpp"

namespace {

using json = nlohmann::ordered_json;
using tessarin::fake::Answer;
using tessarin_e2e::Result;
using testing::HasSubstr;
using testing::IsEmpty;

// Also sent as the credential by `run`, so an answer that repeats it repeats the caller's own key.
const std::string kAccountKey = "tsk_live_ACCOUNTechoedKw3Rt8Lp2Zn5Qv7Hm4Jc9Fs6";
// The first 8 characters of the key and an ellipsis, U+2026. The exact comparisons below need this
// form, with nothing of the key left after the ellipsis.
const std::string kAccountMask = "tsk_live\u2026";

/// The pieces of 8 characters of the key that `text` holds, beyond the 8 its mask shows.
std::vector<std::string> account_leaks(const std::string& text) {
    std::vector<std::string> found;
    // Starts at 1 because the piece at 0, `tsk_live`, is what the mask shows. The key has 46
    // characters, so the last start is 38 and 38 overlapping pieces are searched. The mask cannot
    // match the piece at 1, `sk_live_`, as an ellipsis follows its `live`. A remainder shorter
    // than 8 characters is not reported.
    for (std::size_t at = 1; at + 8 <= kAccountKey.size(); ++at)
        if (text.find(kAccountKey.substr(at, 8)) != std::string::npos) found.push_back(kAccountKey.substr(at, 8));
    return found;
}

/// The key with a sequence a terminal would act on after its `at`-th character.
std::string split_account_key(std::size_t at) { return kAccountKey.substr(0, at) + "\x1b[0m" + kAccountKey.substr(at); }

json echoing_me() {
    // Starts from the default fixture, so the members not overwritten below keep the values the
    // service normally gives.
    json me = json::parse(tessarin_e2e::slurp(tessarin::fake::FakeService::default_fixtures() / "me.json"));
    me["id"] = "u_" + split_account_key(14);
    me["email"] = kAccountKey + "@example.com";
    me["terms_version"] = split_account_key(20);
    me["balances"]["packs"] = {{{"remaining", 5}, {"amount", 10}, {"expires_at", "2027-01-01 " + kAccountKey}}};
    // A single name and value pair in double braces becomes an object, so the key stands both as a
    // member's name and as its value. Masking values alone would leave the name exposed.
    me["echo"] = {{kAccountKey, kAccountKey}};
    return me;
}

json echoing_keys() {
    // The extra outer braces make this a list of one object. `name` and `created_at` hold the key
    // whole inside other text, `prefix` and `last_used_at` hold it split.
    return json::array({{{"id", "k_1"},
                         {"kind", "api"},
                         {"name", "ci " + kAccountKey},
                         {"prefix", split_account_key(12)},
                         {"created_at", "2026-01-01 " + kAccountKey},
                         {"last_used_at", split_account_key(16)},
                         {"credits_spent", 2}}});
}

json echoing_usage() {
    // Two rows, so that `key_id` is covered both whole and split after its 10th character.
    return json::array({{{"date", "2026-12-15"},
                         {"period", "day"},
                         {"channel", "api"},
                         {"key_id", kAccountKey},
                         {"kind", "query"},
                         {"count", 3},
                         {"credits", 1.5}},
                        {{"date", "2026-12-14"},
                         {"period", "day"},
                         {"channel", "api"},
                         {"key_id", split_account_key(10)},
                         {"kind", "query"},
                         {"count", 1},
                         {"credits", 0.5}}});
}

class AccountSecrets : public testing::Test {
protected:
    void plan_echoes() {
        // Clears what the previous command left before planning anew. The request count checked
        // after each run would otherwise include earlier runs.
        service.reset();
        service.plan("GET", "/v1/me", Answer::json(200, echoing_me().dump()));
        service.plan("GET", "/v1/keys", Answer::json(200, echoing_keys().dump()));
        service.plan("GET", "/v1/usage", Answer::json(200, echoing_usage().dump()));
        service.plan("GET", "/readyz",
                     Answer::error(503, "overloaded", "not ready for " + split_account_key(11) + " yet"));
    }

    Result run(const std::string& args, const std::string& env = "") {
        // `env` follows the key on the same line of settings, so a mode adds its log level without
        // dropping the credential.
        return tessarin_e2e::run_with_service(box, service.base_url(), args,
                                              "TESSARIN_API_KEY=" + kAccountKey + " " + env);
    }

    tessarin::fake::FakeService service;
    tessarin_e2e::Sandbox box;
};

// Runs 5 commands in 3 modes, 15 runs in all. Exit codes are not compared here, since the subject
// is what reaches the two streams.
TEST_F(AccountSecrets, EveryAccountCommandShowsOnlyTheMaskInTextAndJson) {
    struct Mode {
        const char* name;
        const char* args;
        const char* env;
    };
    const std::vector<Mode> modes = {{"text", "", ""}, {"json", "--json ", ""}, {"trace", "-v ", "TESSARIN_LOG=trace"}};
    for (const char* command : {"whoami", "doctor", "keys list", "usage", "usage --months"}) {
        for (const Mode& mode : modes) {
            SCOPED_TRACE(std::string(command) + ", " + mode.name);
            plan_echoes();
            const Result r = run(mode.args + std::string(command), mode.env);
            EXPECT_THAT(account_leaks(r.out), IsEmpty()) << "stdout: " << r.out;
            EXPECT_THAT(account_leaks(r.err), IsEmpty()) << "stderr: " << r.err;
            // Guards against an empty pass: a command that ended before asking the service would
            // print no key and satisfy both checks above.
            EXPECT_GT(service.requests().size(), 0u);
        }
    }
}

// The search for leaks would also accept output that drops the texts altogether. This test checks
// that the mask replaces the key in place and that the words around it survive.
TEST_F(AccountSecrets, TheMaskStandsWhereTheKeyStood) {
    plan_echoes();
    Result r = run("whoami");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr(kAccountMask + "@example.com")) << r.out;

    plan_echoes();
    r = run("--json whoami");
    // Stops the test on failure, because the parse below would throw on output that is not JSON.
    ASSERT_EQ(r.code, 0) << r.err;
    const json me = json::parse(r.out);
    EXPECT_EQ(me["email"], kAccountMask + "@example.com");
    // The key was split after its 14th character here. Equality shows that the sequence is gone
    // and that both halves became one mask, with no tail behind it.
    EXPECT_EQ(me["id"], "u_" + kAccountMask);
    EXPECT_EQ(me["echo"], json({{kAccountMask, kAccountMask}}));

    plan_echoes();
    r = run("doctor");
    EXPECT_THAT(r.out, HasSubstr("login: " + kAccountMask + "@example.com via TESSARIN_API_KEY")) << r.out;
    // The 503 of /readyz carries the key in its error message, so this covers texts taken from
    // errors as well as from successful answers.
    EXPECT_THAT(r.out, HasSubstr("not ready for " + kAccountMask + " yet")) << r.out;

    plan_echoes();
    r = run("keys list");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("ci " + kAccountMask)) << r.out;
    plan_echoes();
    r = run("--json keys list");
    ASSERT_EQ(r.code, 0) << r.err;
    const json keys = json::parse(r.out);
    EXPECT_EQ(keys[0]["name"], "ci " + kAccountMask);
    EXPECT_EQ(keys[0]["prefix"], kAccountMask);

    plan_echoes();
    r = run("--json usage");
    ASSERT_EQ(r.code, 0) << r.err;
    const json usage = json::parse(r.out);
    EXPECT_EQ(usage[0]["key_id"], kAccountMask);
    EXPECT_EQ(usage[1]["key_id"], kAccountMask);
}

}  // namespace
