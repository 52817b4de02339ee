/*
 * Checks how a token for one base address is found, stored and removed, and how the related errors
 * read. The lookup goes from the environment variable to the keychain and then to
 * `credentials.toml`. The fixture gives each test its own directory, fake environment, fake
 * keychain and captured debug log, so the tests can change these freely. One test runs against a
 * real Secret Service when it is asked for, and the tests of error wording and token form need no
 * fixture.
 */
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/env.hpp"
#include "platform/keychain.hpp"
#include "protocol/error.hpp"
#include "src/api/errors.hpp"
#include "src/api/log.hpp"
#include "src/auth/credential.hpp"
#include "tests/support/fake_keychain.hpp"
#include "tests/support/needs.hpp"

namespace tessarin::auth {
namespace {

namespace fs = std::filesystem;
using api::CredentialSource;
using ::testing::HasSubstr;
using ::testing::Not;

using testing_support::FakeKeychain;

constexpr std::string_view kBase = "https://api.example.test";

// The static is made on the first call, so a run that skips the real keyring test never creates
// it. Later calls return the same object.
platform::Keychain& keychain_for_real() {
    static const auto real = platform::make_secret_service_keychain();
    return *real;
}

class CredentialTest : public ::testing::Test {
protected:
    // The directory must exist and the environment must point into it before a test touches the
    // credentials file.
    void SetUp() override {
        // Process id and test name together keep tests that run at the same time in separate
        // processes out of each other's directory.
        dir = fs::temp_directory_path() / ("tessarin-auth-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a run that was cut short may have left a directory of the
        // same name.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Only the variable is set; the `config` directory is not created here, so storing a login
        // has to create it.
        env.set("TESSARIN_CONFIG_DIR", (dir / "config").string());
        // The sink holds `this`, so it must be taken out again before the fixture is destroyed.
        api::set_debug_sink([this](std::string_view target, std::string_view line) {
            std::lock_guard lock(mutex);
            log.push_back(std::string(target) + " " + std::string(line));
        });
    }
    void TearDown() override {
        // Comes first, so that no log line can reach the fixture's members after the test.
        api::set_debug_sink(nullptr);
        fs::remove_all(dir);
    }

    fs::path credentials() const { return dir / "config" / "credentials.toml"; }
    // Replaces the whole file. The temporary stream is closed at the end of the statement, so the
    // text is on disk before the caller goes on.
    void write_file(std::string_view text) {
        fs::create_directories(credentials().parent_path());
        std::ofstream(credentials()) << text;
    }
    std::string read_file() const {
        std::ifstream in(credentials());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path dir;
    platform::FakeEnvironment env;
    // Declared after `env`, as `scoped_chain` is after `chain`: members are destroyed in reverse
    // order, so each scope ends while the object it was given still lives.
    platform::ScopedEnvironment scoped_env{env};
    FakeKeychain chain;
    ScopedKeychain scoped_chain{chain};
    std::mutex mutex;
    std::vector<std::string> log;
};

TEST_F(CredentialTest, EnvironmentKeyIsTrimmedAndWinsOverStoredLogins) {
    // Entries are keyed by service and base address. This one gives the lookup something to find
    // when the variable does not count.
    chain.entries[{"tessarin", std::string(kBase)}] = "from-keychain";
    for (std::string value : {"  tsk_env \n", "\ttsk_env"}) {
        env.set("TESSARIN_API_KEY", value);
        auto got = credential(kBase);
        ASSERT_TRUE(got.has_value());
        ASSERT_TRUE(got->has_value());
        EXPECT_EQ((*got)->token.view(), "tsk_env");
        EXPECT_EQ((*got)->source, CredentialSource::env);
    }
    // Blank or not UTF-8: as if unset.
    for (std::string value : {"   ", "", "\xff\xfe"}) {
        env.set("TESSARIN_API_KEY", value);
        auto got = credential(kBase);
        // Two levels are checked: the outer one says that the lookup did not fail, the inner one
        // that it found a token.
        ASSERT_TRUE(got.has_value() && got->has_value()) << value;
        EXPECT_EQ((*got)->source, CredentialSource::keychain);
        EXPECT_EQ((*got)->token.view(), "from-keychain");
    }
}

TEST_F(CredentialTest, StoreIsTheFileOnlyForTheExactWord) {
    // The word is compared without trimming or folding case, so " file" and "File" both mean the
    // keychain.
    const std::vector<std::pair<std::string, CredentialStore>> cases = {
        {"file", CredentialStore::File},         {"File", CredentialStore::Keychain},
        {" file", CredentialStore::Keychain},    {"file ", CredentialStore::Keychain},
        {"keychain", CredentialStore::Keychain}, {"", CredentialStore::Keychain},
    };
    for (const auto& [value, store] : cases) {
        env.set("TESSARIN_CREDENTIAL_STORE", value);
        EXPECT_EQ(credential_store(kBase), store) << '"' << value << '"';
    }
    env.unset("TESSARIN_CREDENTIAL_STORE");
    // With the variable unset, the state of the keychain decides: when it cannot be reached the
    // file is used, and the debug log says why.
    chain.available = false;
    EXPECT_EQ(credential_store(kBase), CredentialStore::File);
    EXPECT_THAT(log, ::testing::Contains("tessarin::auth keychain unavailable: no session bus"));
}

TEST_F(CredentialTest, KeychainMissesFallThroughToTheFile) {
    // The file holds a valid token in every case, so a lookup that stops at the keychain shows up
    // as a wrong token or source.
    write_file("[\"https://api.example.test\"]\ntoken = \"tsk_file\"\n");
    struct Case {
        const char* name;
        std::function<void(FakeKeychain&)> setup;
        // A missing or empty entry is an ordinary miss and stays quiet; a keychain that fails or
        // cannot be reached leaves a log line.
        bool logged;
    };
    const std::vector<Case> cases = {
        {"no entry", [](FakeKeychain&) {}, false},
        {"empty secret",
         [](FakeKeychain& c) {
             c.entries[{"tessarin", std::string(kBase)}] = "";
         },
         false},
        {"read fails", [](FakeKeychain& c) { c.read_fails = true; }, true},
        {"unavailable", [](FakeKeychain& c) { c.available = false; }, true},
        {"other account",
         [](FakeKeychain& c) {
             c.entries[{"tessarin", "https://other.test"}] = "x";
         },
         false},
    };
    for (const auto& c : cases) {
        // Assigns to the same object instead of making another, because `scoped_chain` was set up
        // with this one.
        chain = FakeKeychain{};
        // Drops the lines of the case before, which would otherwise count as logged here.
        log.clear();
        c.setup(chain);
        auto got = stored_credential(kBase);
        ASSERT_TRUE(got.has_value()) << c.name;
        ASSERT_TRUE(got->has_value()) << c.name;
        EXPECT_EQ((*got)->token.view(), "tsk_file") << c.name;
        EXPECT_EQ((*got)->source, CredentialSource::file) << c.name;
        EXPECT_EQ(!log.empty(), c.logged) << c.name;
        if (c.logged) {
            EXPECT_THAT(log.at(0), ::testing::AnyOf("tessarin::auth keychain unavailable: no session bus",
                                                    "tessarin::auth keychain read failed: store broke"));
        }
    }
}

TEST_F(CredentialTest, FileEntriesMatchTheExactBaseAndNeedANonEmptyString) {
    // Makes the file the chosen store, so the result depends on its text alone.
    env.set("TESSARIN_CREDENTIAL_STORE", "file");
    // The table name must equal the base byte for byte: a trailing slash already makes it another
    // entry. The token must be a string that is not empty, so the number 12345 counts as no login.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"[\"https://api.example.test\"]\ntoken = \"tsk_ok\"\n", true},
        {"[\"https://other.example.test\"]\ntoken = \"tsk_ok\"\n", false},
        {"[\"https://api.example.test/\"]\ntoken = \"tsk_ok\"\n", false},
        {"[\"https://api.example.test\"]\ntoken = 12345\n", false},
        {"[\"https://api.example.test\"]\ntoken = \"\"\n", false},
        {"[\"https://api.example.test\"]\nother = \"x\"\n", false},
        {"\"https://api.example.test\" = \"not a table\"\n", false},
    };
    for (const auto& [text, found] : cases) {
        write_file(text);
        auto got = stored_credential(kBase);
        // An entry that does not fit is no error: the lookup succeeds and holds nothing.
        ASSERT_TRUE(got.has_value()) << text;
        EXPECT_EQ(got->has_value(), found) << text;
    }
    // A missing file gives the same answer as a file without a matching entry.
    fs::remove(credentials());
    auto none = credential(kBase);
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->has_value());
}

TEST_F(CredentialTest, BrokenFileIsAnErrorWithTheCredentialsHint) {
    env.set("TESSARIN_CREDENTIAL_STORE", "file");
    // The table header lacks its closing bracket, so the text is not valid TOML.
    write_file("[\"https://api.example.test\"\ntoken = \"tsk_secret\"\n");
    auto got = credential(kBase);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().hint(), "delete the file, or run `tessarin login` again");
    EXPECT_THAT(got.error().message(), HasSubstr("credentials.toml"));
    // The message names the file but must not quote the line at fault, since that could print the
    // token.
    EXPECT_THAT(got.error().message(), Not(HasSubstr("tsk_secret")));
    EXPECT_EQ(got.error().exit_code, 1);
}

TEST_F(CredentialTest, RemovingEntriesKeepsTheRestAndDeletesAnEmptyFile) {
    const std::string two =
        "# my logins\n[\"https://api.example.test\"]\ntoken = \"tsk_a\"\n\n"
        "# staging\n[\"https://staging.example.test\"]\ntoken = \"tsk_b\"  # keep\n";
    write_file(two);
    ::chmod(credentials().c_str(), 0644);

    // An unknown base gives false, and the file stays the same byte for byte.
    auto missing = remove_stored_login("https://nowhere.test");
    ASSERT_TRUE(missing.has_value());
    EXPECT_FALSE(*missing);
    EXPECT_EQ(read_file(), two);

    auto first = remove_stored_login(kBase);
    ASSERT_TRUE(first.has_value()) << first.error().display();
    EXPECT_TRUE(*first);
    // The other table keeps the comment above it and the one behind its token.
    EXPECT_THAT(read_file(), HasSubstr("# staging\n[\"https://staging.example.test\"]\ntoken = \"tsk_b\"  # keep\n"));
    EXPECT_THAT(read_file(), Not(HasSubstr("tsk_a")));
    struct stat st {};
    ASSERT_EQ(::stat(credentials().c_str(), &st), 0);
    // The file was set to 0644 above, so this shows that removal also tightens the mode. The mask
    // 0777 cuts off the file type bits.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    auto last = remove_stored_login("https://staging.example.test");
    ASSERT_TRUE(last.has_value());
    EXPECT_TRUE(*last);
    // Once the last login is removed the file itself goes, so no empty file stays behind.
    EXPECT_FALSE(fs::exists(credentials()));

    // Without a file there is nothing to remove, which gives false and not an error.
    auto gone = remove_stored_login(kBase);
    ASSERT_TRUE(gone.has_value());
    EXPECT_FALSE(*gone);
}

TEST_F(CredentialTest, StoredFileIsPrivateAndKeepsOtherEntries) {
    // Neither the file nor its directory exists yet, so both modes checked below come from this
    // call.
    ASSERT_TRUE(store_login_in_file(kBase, "tsk_one").has_value());
    struct stat st {};
    ASSERT_EQ(::stat(credentials().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(credentials().parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    ASSERT_TRUE(store_login_in_file("https://b.test", "tsk_two").has_value());
    // Stores the first base again: its token becomes `tsk_three`, while the entry for the other
    // base stays.
    ASSERT_TRUE(store_login_in_file(kBase, "tsk_three").has_value());
    // Needed only for reading back; the calls above write to the file whatever store is chosen.
    env.set("TESSARIN_CREDENTIAL_STORE", "file");
    auto a = stored_credential(kBase);
    auto b = stored_credential("https://b.test");
    ASSERT_TRUE(a && *a && b && *b);
    EXPECT_EQ((*a)->token.view(), "tsk_three");
    EXPECT_EQ((*b)->token.view(), "tsk_two");
}

TEST_F(CredentialTest, StoringReplacesATableInItsPlaceWithTheCommentsAroundIt) {
    // Begins with a blank line and a comment, so a replacement that reaches too far into the next
    // table is noticed.
    const std::string other = "\n# the other login\n[\"https://b.test\"]\ntoken = \"b\"\n";
    const std::string ours = "[\"https://api.example.test\"]\ntoken = \"tsk_new\"\n";
    struct Case {
        const char* what;
        std::string before;
        // Exact bytes are expected. The old table's `extra = 1` goes with its token, but comments
        // above the header and the spacing and comment in the header line stay.
        std::string after;
    };
    const std::vector<Case> cases = {
        {"a comment on the file's first line",
         "# work\n[\"https://api.example.test\"]\ntoken = \"old\"\nextra = 1\n" + other, "# work\n" + ours + other},
        {"a comment above a table between others, and one after its header",
         "[\"https://a.test\"]\ntoken = \"a\"\n\n# staging\n[ \"https://api.example.test\" ] # mine\ntoken = "
         "\"old\"\n" +
             other,
         "[\"https://a.test\"]\ntoken = \"a\"\n\n# staging\n[ \"https://api.example.test\" ] # mine\ntoken = "
         "\"tsk_new\"\n" +
             other},
        {"a sub-table of the old one goes with it",
         "# work\n[\"https://api.example.test\"]\ntoken = \"old\"\n\n[\"https://api.example.test\".extra]\nk = 1\n" +
             other,
         "# work\n" + ours + other},
    };
    for (const auto& c : cases) {
        write_file(c.before);
        ASSERT_TRUE(store_login_in_file(kBase, "tsk_new").has_value()) << c.what;
        EXPECT_EQ(read_file(), c.after) << c.what;
    }
}

// Runs only inside tests/platform/real_keychain.sh (a private keyring).
TEST_F(CredentialTest, RealSecretServiceHoldsTheStoredLogin) {
    // Reads the process environment itself, not the fixture's fake one.
    const char* real = std::getenv("TESSARIN_REAL_KEYRING");
    if (real == nullptr || std::string(real) != "1")
        TESSARIN_NEEDS(false, "needs a private Secret Service: run through real_keychain.sh");
    // The fake environment does not hold these two, so they are copied in before the real keychain
    // is first used.
    for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"})
        if (const char* value = std::getenv(name)) env.set(name, value);
    // Puts the real keychain in place of the fixture's fake one until the test ends.
    ScopedKeychain real_chain(keychain_for_real());
    write_file("[\"https://api.example.test\"]\ntoken = \"tsk_file\"\n");
    // Hides the fixture's fake `chain`, so the writes and removals below go to the real service.
    platform::Keychain& chain = keychain_for_real();
    ASSERT_EQ(credential_store(kBase), CredentialStore::Keychain);

    ASSERT_TRUE(chain.write(keychain_service, kBase, "tsk_keychain").has_value());
    auto got = stored_credential(kBase);
    ASSERT_TRUE(got && *got);
    EXPECT_EQ((*got)->token.view(), "tsk_keychain");
    EXPECT_EQ((*got)->source, CredentialSource::keychain);

    // An empty secret, or none, falls through to the file.
    ASSERT_TRUE(chain.write(keychain_service, kBase, "").has_value());
    got = stored_credential(kBase);
    ASSERT_TRUE(got && *got);
    EXPECT_EQ((*got)->source, CredentialSource::file);
    ASSERT_TRUE(chain.remove(keychain_service, kBase).has_value());
    got = stored_credential(kBase);
    ASSERT_TRUE(got && *got);
    EXPECT_EQ((*got)->source, CredentialSource::file);

    // The keychain gets a token again, yet the file must answer, because the chosen store decides
    // and not what the keychain holds.
    env.set("TESSARIN_CREDENTIAL_STORE", "file");
    ASSERT_TRUE(chain.write(keychain_service, kBase, "tsk_keychain").has_value());
    got = stored_credential(kBase);
    ASSERT_TRUE(got && *got);
    EXPECT_EQ((*got)->source, CredentialSource::file);
    // Leaves no entry behind in the keyring.
    ASSERT_TRUE(chain.remove(keychain_service, kBase).has_value());
}

TEST(CredentialErrors, WordingsExitCodesAndShownCodes) {
    struct Case {
        // The error is built by the function under test; the other members are what it must show.
        CliError error;
        std::string message;
        std::string hint;
        std::uint8_t exit;
        bool shown;
    };
    // The hint is the same for each malformed token, whatever its source; only the message names
    // the source.
    const std::string again = "copy the whole key again, or run `tessarin login` to sign in with the browser";
    Case cases[] = {
        {malformed_token_error(std::nullopt),
         "that is not a valid token: a token is one word of visible ASCII characters", again, 3, true},
        {malformed_token_error(CredentialSource::env),
         "the token from TESSARIN_API_KEY is not valid: a token is one word of visible ASCII characters", again, 3,
         true},
        {malformed_token_error(CredentialSource::keychain),
         "the token from OS keychain is not valid: a token is one word of visible ASCII characters", again, 3, true},
        {malformed_token_error(CredentialSource::file),
         "the token from credentials file is not valid: a token is one word of visible ASCII characters", again, 3,
         true},
        {api::not_logged_in_error(), "not logged in", "run `tessarin login`, or set TESSARIN_API_KEY", 3, false},
        {login_expired_error(), "the login code expired", "run `tessarin login` again", 3, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.message(), c.message);
        EXPECT_EQ(c.error.hint(), c.hint);
        EXPECT_EQ(c.error.exit_code, c.exit) << c.message;
        // Only the plain "not logged in" error hides its code; the other cases show theirs.
        EXPECT_EQ(c.error.show_code, c.shown) << c.message;
    }
    EXPECT_EQ(login_expired_error().code(), protocol::ErrorCode::expired_token);
}

TEST(TokenRule, VisibleAsciiOfOneTo512Bytes) {
    // The limits are tested from both sides: 512 bytes pass and 513 do not. "!" and "~" are the
    // first and last visible ASCII characters, so the space, the tab and the two bytes of "é" fall
    // outside.
    const std::vector<std::pair<std::string, bool>> cases = {
        {std::string(512, 'a'), true}, {std::string(513, 'a'), false}, {"", false},  {"tsk with space", false},
        {"tsk\ttab", false},           {"tsk_\xc3\xa9", false},        {"!~", true},
    };
    // The length identifies a failing case, as no two tokens in the table are equally long.
    for (const auto& [token, ok] : cases) EXPECT_EQ(api::token_well_formed(token), ok) << token.size();
}

}  // namespace
}  // namespace tessarin::auth
