/*
 * Keeps secrets in a map and lets a test choose, through public fields, which calls fail. Each
 * call looks at its own flag first, so a refused read or write leaves the map as it was. The flags
 * are independent: a keychain reported as unavailable still reads and writes if called.
 */
#pragma once
// A keychain held in memory, which can also be told to be missing or to fail
// one kind of call.

#include <map>
#include <string>
#include <utility>

#include "platform/keychain.hpp"

namespace tessarin::testing_support {

struct FakeKeychain final : platform::Keychain {
    // Keyed by service and account, in that order. A test can fill or inspect it directly.
    std::map<std::pair<std::string, std::string>, std::string> entries;
    bool available = true;
    bool read_fails = false;
    bool write_fails = false;
    /// The delete fails; the entry stays unless `remove_fails_after_deleting`.
    bool remove_fails = false;
    // Has an effect only together with `remove_fails`.
    bool remove_fails_after_deleting = false;
    // Counts the calls, including those that fail or find nothing.
    int removals = 0;

    static platform::KeychainError failure(std::string text) {
        return platform::KeychainError{platform::KeychainError::Kind::Failed, std::move(text)};
    }

    std::expected<void, platform::KeychainError> check_available() override {
        if (!available)
            return std::unexpected(
                platform::KeychainError{platform::KeychainError::Kind::Unavailable, "no session bus"});
        return {};
    }
    std::expected<std::optional<platform::KeychainSecret>, platform::KeychainError> read(
        std::string_view service, std::string_view account) override {
        if (read_fails) return std::unexpected(failure("store broke"));
        auto it = entries.find({std::string(service), std::string(account)});
        // A missing entry is a success without a value, not an error.
        if (it == entries.end()) return std::optional<platform::KeychainSecret>{};
        return std::optional<platform::KeychainSecret>(platform::KeychainSecret(it->second));
    }
    std::expected<void, platform::KeychainError> write(std::string_view service, std::string_view account,
                                                       std::string_view secret) override {
        if (write_fails) return std::unexpected(failure("write refused"));
        entries[{std::string(service), std::string(account)}] = std::string(secret);
        return {};
    }
    std::expected<bool, platform::KeychainError> remove(std::string_view service, std::string_view account) override {
        ++removals;
        if (remove_fails) {
            // The caller gets an error although the entry is gone, so it cannot conclude that the
            // secret is still there.
            if (remove_fails_after_deleting) entries.erase({std::string(service), std::string(account)});
            return std::unexpected(failure("delete refused"));
        }
        // False when there was nothing to delete.
        return entries.erase({std::string(service), std::string(account)}) > 0;
    }
};

}  // namespace tessarin::testing_support
