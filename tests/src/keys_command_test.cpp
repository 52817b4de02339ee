// `keys list` and `keys revoke` against the local test service: the lines,
// the strict reading of the answer in every output mode, and the id check
// before anything is sent.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/env.hpp"
#include "protocol/error.hpp"
#include "src/base/runtime.hpp"
#include "src/commands/keys.hpp"
#include "src/session/settings.hpp"
#include "tests/fake_service/service.hpp"
#include "tests/src/service_for_tests.hpp"
#include "tests/src/stream_capture.hpp"

namespace tessarin::commands::keys {
namespace {

using fake::Answer;
using fake::FakeService;
using ::testing::HasSubstr;

struct KeysRun {
    std::expected<void, CliError> outcome;
    std::string out;
    std::string err;
};

// Runs the command in process against a fake service held by reference. SetUp clears that service
// and aims the settings at it, and the helpers return the outcome together with the captured text
// of both streams. The settings live in the fixture, so a test that runs the command several times
// carries changed flags into the next run.
class KeysCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        service.reset();
        env.set("TESSARIN_API_KEY", "tsk_keys_test_credential");
        // Points configuration away from the user's own directory, so that a real config there
        // does not change the result.
        env.set("TESSARIN_CONFIG_DIR", (std::filesystem::temp_directory_path() / "tessarin-keys-none").string());
        settings.api_url = service.base_url();
        settings.api_url_setting = {service.base_url(), config::SettingOrigin::flag};
    }
    KeysRun keys(cli::KeysCommand command) {
        // Both captures must stand before the command starts and are taken only after block_on has
        // returned, so the strings hold what the whole run wrote.
        testing_support::StreamCapture out(1), err(2);
        KeysRun r{runtime.block_on(run(command, settings)), "", ""};
        r.out = out.take();
        r.err = err.take();
        return r;
    }
    KeysRun list_answer(std::string body) {
        // Resetting before planning lets a test call this in a loop, with each body answering its
        // own run.
        service.reset();
        service.plan("GET", "/v1/keys", Answer::json(200, std::move(body)));
        return keys(cli::KeysCommand{cli::KeysCommand::List{}});
    }
    KeysRun revoke(std::string id) { return keys(cli::KeysCommand{cli::KeysCommand::Revoke{std::move(id)}}); }

    FakeService& service = testing_support::command_service();
    // Declared before `scoped`, which is built from it: members are destroyed in reverse order, so
    // the environment outlives its scope.
    platform::FakeEnvironment env;
    platform::ScopedEnvironment scoped{env};
    Settings settings;
    Runtime runtime{1, 1};
};

TEST_F(KeysCommandTest, LinesFollowTheAnswersOrderWithSpentNeverAndUnknownKinds) {
    // The first two records are objects, read by name, with the unlisted `extra` skipped. The
    // third is an array, read by position as id, kind, name, prefix, created_at; its kind
    // `service` prints as `unknown`, and its absent tail gives never, never and 0 credits. `of 10`
    // appears only where a limit was sent.
    const KeysRun r = list_answer(
        R"([{"id":"k2","kind":"api","name":"ci","prefix":"tsk_ab","created_at":"2026-01-02","last_used_at":"2026-03-04",)"
        R"("expires_at":"2027-01-01","credit_limit":10,"credits_spent":2.5,"extra":[1]},)"
        R"({"id":"k1","kind":"cli","name":"laptop","prefix":"cli_x","created_at":"2026-01-01","credits_spent":2.5,)"
        R"("last_used_at":null},)"
        R"(["k3","service","svc","p","2026-02-02"]])");
    ASSERT_TRUE(r.outcome) << r.outcome.error().message();
    EXPECT_EQ(r.out,
              "k2  api  tsk_ab  ci  created 2026-01-02  used 2026-03-04  expires 2027-01-01  spent 2.5 of 10 credits\n"
              "k1  cli  cli_x  laptop  created 2026-01-01  used never  expires never  spent 2.5 credits\n"
              "k3  unknown  p  svc  created 2026-02-02  used never  expires never  spent 0 credits\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(KeysCommandTest, EveryTextFromTheServiceIsCleaned) {
    std::vector<api::ApiKey> keys(1);
    keys[0].id = "k\x1b[31m";
    keys[0].name = "n\u202Eevil";
    keys[0].prefix = "p\x07";
    keys[0].created_at = "c\x1b]0;t\x07";
    keys[0].last_used_at = "u\u2066";
    keys[0].expires_at = "e\x1b[2J";
    const std::string line = render_key_lines(keys);
    // Only the control characters themselves are looked for: escape, bell and two bidirectional
    // marks. Printable leftovers such as `[31m` are not checked.
    for (const char* bad : {"\x1b", "\x07", "\u202E", "\u2066"}) EXPECT_THAT(line, ::testing::Not(HasSubstr(bad)));
}

TEST_F(KeysCommandTest, NoKeysIsANoteOrTheEmptyArray) {
    struct Case {
        bool json;
        bool quiet;
        std::string out;
        bool note;
    };
    for (const Case& c :
         std::vector<Case>{{false, false, "", true}, {false, true, "", false}, {true, false, "[]\n", false}}) {
        settings.style.json = c.json;
        settings.global.quiet = c.quiet;
        const KeysRun r = list_answer("[]");
        ASSERT_TRUE(r.outcome);
        EXPECT_EQ(r.out, c.out);
        // The comparison works both ways: where note is false, standard error must not begin with
        // the note.
        EXPECT_EQ(r.err.starts_with("no API keys; create one on the Account page"), c.note) << r.err;
    }
}

TEST_F(KeysCommandTest, AnAnswerOfAnotherShapeIsRefusedInEveryMode) {
    for (bool json : {false, true}) {
        settings.style.json = json;
        for (const auto& [body, older] : std::vector<std::pair<std::string, bool>>{
                 {R"([{"id":"k","name":"n","prefix":"p","created_at":"c"}])", true},
                 {R"({"keys":[]})", true},
                 {R"([{"id":"k","id":"j","kind":"api","name":"n","prefix":"p","created_at":"c"}])", true},
                 {R"([["k","api","n","p"]])", true},
                 // The reader stops at the tenth value as at any text after a whole record.
                 {R"([["k","api","n","p","c",null,null,null,0,"x"]])", false},
             }) {
            // The bodies in order: kind is missing, the list is wrapped in an object, id occurs
            // twice, an array record lacks created_at, and an array record has one value beyond
            // the nine.
            const KeysRun r = list_answer(body);
            ASSERT_FALSE(r.outcome) << body;
            EXPECT_THAT(r.outcome.error().message(), HasSubstr("unexpected response from /v1/keys: ")) << body;
            if (older) {
                EXPECT_EQ(r.outcome.error().hint(), "this CLI may be older than the API; try `tessarin update`")
                    << body;
            }
            EXPECT_EQ(r.out, "");
        }
    }
}

TEST_F(KeysCommandTest, RevokeChecksTheIdThenDeletesOnce) {
    for (const std::string id : {"a/b", "a b", "", "caf\xC3\xA9", "..", "a?b"}) {
        const KeysRun r = revoke(id);
        ASSERT_FALSE(r.outcome) << id;
        EXPECT_EQ(r.outcome.error().exit_code, 2) << id;
        EXPECT_FALSE(r.outcome.error().show_code);
        EXPECT_THAT(r.outcome.error().message(), HasSubstr("invalid key id"));
    }
    // Covers all six refused ids at once, since nothing resets the service inside the loop.
    EXPECT_TRUE(service.requests().empty());

    KeysRun r = revoke("Ab-9_z");
    ASSERT_TRUE(r.outcome) << r.outcome.error().message();
    EXPECT_EQ(r.out, "revoked key Ab-9_z\n");
    ASSERT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(service.requests()[0].method, "DELETE");
    EXPECT_EQ(service.requests()[0].target, "/v1/keys/Ab-9_z");

    settings.style.json = true;
    r = revoke("k1");
    ASSERT_TRUE(r.outcome);
    EXPECT_EQ(r.out, "{\"revoked\":\"k1\"}\n");

    service.reset();
    service.plan("DELETE", "/v1/keys/k1", Answer::error(502, "upstream_unavailable", "gateway"));
    r = revoke("k1");
    ASSERT_FALSE(r.outcome);
    // A single DELETE shows that the 502 is not retried. The JSON flag is still set from above, so
    // the empty output also means that no `revoked` object is printed on failure.
    EXPECT_EQ(service.count("DELETE", "/v1/keys/k1"), 1u);
    EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace tessarin::commands::keys
