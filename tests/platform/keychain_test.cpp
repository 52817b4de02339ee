/*
 * Tests the Secret Service keychain from two sides: without a reachable session bus, where each
 * call must fail with an error, and against a real service, where entries are written, read,
 * replaced and removed. The first test changes both the fake environment and the process's own
 * variable, and puts the latter back after each round. The second runs as one sequence on a single
 * keychain, so each step relies on the entries left by the steps before it.
 */
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/env.hpp"
#include "platform/keychain.hpp"
#include "tests/support/needs.hpp"

namespace tessarin::platform {
namespace {

using Kind = KeychainError::Kind;

TEST(SecretServiceKeychain, WithoutABusEveryCallIsUnavailable) {
    const std::vector<std::pair<std::string, std::string>> surroundings = {
        {"", ""},                            // nothing at all
        {"", "/nonexistent-runtime-dir"},    // a runtime folder without a bus socket
        {"unix:path=/nonexistent/bus", ""},  // an address nobody listens on
    };
    for (const auto& [address, runtime] : surroundings) {
        FakeEnvironment env;
        // An empty string in the table means that the variable is left out of the fake
        // environment, not that it is set to an empty value.
        if (!address.empty()) env.set("DBUS_SESSION_BUS_ADDRESS", address);
        if (!runtime.empty()) env.set("XDG_RUNTIME_DIR", runtime);
        env.set("DISPLAY", ":0");  // must not tempt anything into launching a bus
        ScopedEnvironment scoped(env);
        // The bus library reads the process's own variable.
        const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        // Copied now because a later setenv may make the pointer from getenv invalid.
        const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
        if (!address.empty()) ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        // A failed ASSERT returns from the test at once, and the destructor still puts the
        // variable back. It holds a reference to `previous`, which is declared earlier and so
        // outlives it.
        struct Restore {
            const std::optional<std::string>& value;
            ~Restore() {
                if (value)
                    ::setenv("DBUS_SESSION_BUS_ADDRESS", value->c_str(), 1);
                else
                    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
            }
        } restore{previous};
        auto chain = make_secret_service_keychain(std::chrono::milliseconds(500));
        auto available = chain->check_available();
        ASSERT_FALSE(available.has_value()) << address;
        EXPECT_EQ(available.error().kind, Kind::Unavailable);
        auto read = chain->read("tessarin", "https://api.example.test");
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().kind, Kind::Unavailable);
        EXPECT_FALSE(chain->write("tessarin", "https://api.example.test", "x").has_value());
        EXPECT_FALSE(chain->remove("tessarin", "https://api.example.test").has_value());
    }
}

// Runs only inside tests/platform/real_keychain.sh, which starts a private
// session bus and keyring; never against the user's own keyring.
TEST(SecretServiceKeychain, StoresReadsAndDeletesInARealSecretService) {
    const char* real = std::getenv("TESSARIN_REAL_KEYRING");
    if (real == nullptr || std::string(real) != "1")
        TESSARIN_NEEDS(false, "needs a private Secret Service: run through real_keychain.sh");
    auto chain = make_secret_service_keychain();
    ASSERT_TRUE(chain->check_available().has_value());
    const std::string account = "https://api.example.test";
    const std::string token = "tsk_live_0123456789abcdef";

    auto before = chain->read("tessarin", account);
    ASSERT_TRUE(before.has_value()) << before.error().text;
    // The outer value tells whether the service answered, the inner one whether it has an entry. A
    // missing entry is therefore a success with nothing inside, not an error.
    EXPECT_FALSE(before->has_value());

    ASSERT_TRUE(chain->write("tessarin", account, token).has_value());
    // This account begins with the whole name of the first one, so a lookup that matched only the
    // start of a name would mix the two up.
    ASSERT_TRUE(chain->write("tessarin", account + "/other", "tsk_other").has_value());
    auto read = chain->read("tessarin", account);
    ASSERT_TRUE(read.has_value()) << read.error().text;
    ASSERT_TRUE(read->has_value());
    EXPECT_EQ((*read)->view(), token);

    // A second write under the same service and account replaces the token, and the next read must
    // give the new one.
    ASSERT_TRUE(chain->write("tessarin", account, "tsk_replaced").has_value());
    read = chain->read("tessarin", account);
    ASSERT_TRUE(read.has_value() && read->has_value());
    EXPECT_EQ((*read)->view(), "tsk_replaced");

    auto removed = chain->remove("tessarin", account);
    ASSERT_TRUE(removed.has_value()) << removed.error().text;
    // The value tells whether there was something to remove: true the first time, false the
    // second, and both calls succeed.
    EXPECT_TRUE(*removed);
    auto again = chain->remove("tessarin", account);
    ASSERT_TRUE(again.has_value());
    EXPECT_FALSE(*again);
    auto after = chain->read("tessarin", account);
    ASSERT_TRUE(after.has_value());
    EXPECT_FALSE(after->has_value());
    // Removing the first account must leave the longer one and its token in place.
    auto other = chain->read("tessarin", account + "/other");
    ASSERT_TRUE(other.has_value() && other->has_value());
    EXPECT_EQ((*other)->view(), "tsk_other");
}

}  // namespace
}  // namespace tessarin::platform
