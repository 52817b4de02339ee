#pragma once
// Which token is in force for a base URL and where it came from: the
// environment, the system's credential store, or credentials.toml.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/keychain.hpp"
#include "src/api/client.hpp"
#include "src/api/secret.hpp"
#include "src/base/error.hpp"

namespace tessarin::auth {

/// The service name of the keychain entries; the account is the base URL.
inline constexpr std::string_view keychain_service = "tessarin";

/// The token in force and its origin; the token is wiped when dropped.
struct Credential {
    api::Secret token;
    api::CredentialSource source = api::CredentialSource::env;
};

/// Where the login for one base URL is kept.
enum class CredentialStore { Keychain, File };

/// TESSARIN_API_KEY (trimmed, when not blank), else the stored login. Fails
/// only when the configuration directory or credentials.toml cannot be read.
std::expected<std::optional<Credential>, CliError> credential(std::string_view base_url);

/// The stored login: a non-empty keychain secret, else the file's entry.
std::expected<std::optional<Credential>, CliError> stored_credential(std::string_view base_url);

/// `File` when TESSARIN_CREDENTIAL_STORE is exactly "file" or the keychain
/// cannot be used; else `Keychain`. Never fails.
CredentialStore credential_store(std::string_view base_url);

/// Removes the base URL's entry from credentials.toml under its lock (the
/// file is deleted with its last entry); whether there was one.
std::expected<bool, CliError> remove_stored_login(std::string_view base_url);

/// Stores `token` as the base URL's entry of credentials.toml under its lock,
/// replacing that entry's table whole and keeping the other entries and
/// comments. The file is written 0600 (its
/// folder created 0700), also when it already existed with wider bits.
std::expected<void, CliError> store_login_in_file(std::string_view base_url, std::string_view token);

/// The path of credentials.toml in the configuration directory.
std::expected<std::filesystem::path, CliError> credentials_path();

/// The process's keychain backend, set up on first use.
platform::Keychain& keychain();

/// Puts `backend` in place of the process's keychain for its lifetime; for tests.
class ScopedKeychain {
public:
    explicit ScopedKeychain(platform::Keychain& backend);
    ~ScopedKeychain();
    ScopedKeychain(const ScopedKeychain&) = delete;
    ScopedKeychain& operator=(const ScopedKeychain&) = delete;

private:
    platform::Keychain* previous_;
};

/// "errors-login-expired" with "errors-login-again-hint", made from an
/// `expired_token` service error; exit code 3.
CliError login_expired_error();

}  // namespace tessarin::auth
