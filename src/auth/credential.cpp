/*
 * Finds, stores and removes the token kept for a base URL. A lookup asks the environment variable
 * first, then the keychain if it is usable, then `credentials.toml`. Keychain trouble is only
 * logged and the lookup goes on, while a file that cannot be read is returned as an error. Both
 * functions that change the file take its lock, read it, edit the document and only then replace
 * or delete the file. The keychain in use is process-wide state that a `ScopedKeychain` can swap
 * for a time.
 */
#include "src/auth/credential.hpp"

#include <atomic>
#include <mutex>
#include <string.h>
#include <system_error>

#include <fmt/format.h>

#include "platform/atomic_write.hpp"
#include "platform/env.hpp"
#include "platform/toml_document.hpp"
#include "protocol/error.hpp"
#include "src/api/errors.hpp"
#include "src/api/log.hpp"
#include "src/config/dirs.hpp"
#include "src/config/lock.hpp"
#include "src/config/toml_file.hpp"

namespace tessarin::auth {

namespace {

constexpr std::string_view log_target = "tessarin::auth";

// Null means the real keychain. The pointer does not own its backend, which has to outlive the
// `ScopedKeychain` that put it here.
std::atomic<platform::Keychain*> g_override{nullptr};

std::expected<platform::TomlDocument, TomlFault> parse_toml(std::string_view text) {
    auto parsed = platform::TomlDocument::parse(text);
    if (!parsed) return std::unexpected(TomlFault{std::string(parsed.error().message()), parsed.error().offset});
    return std::move(*parsed);
}

std::expected<std::optional<platform::TomlDocument>, CliError> read_credentials(const std::filesystem::path& path) {
    return read_toml_file(path, Text::message("errors-credentials-corrupt-hint"), parse_toml);
}

std::optional<Credential> file_entry(const platform::TomlDocument& document, std::string_view base_url) {
    const platform::TomlTable* table = document.root().get_table(base_url);
    if (table == nullptr) return std::nullopt;
    const platform::TomlValue* token = table->get_value("token");
    // A table with no token, a token that is not a string or an empty one counts as no login, not
    // as an error.
    if (token == nullptr || token->as_string() == nullptr || token->as_string()->empty()) return std::nullopt;
    return Credential{api::Secret(*token->as_string()), api::CredentialSource::file};
}

}  // namespace

platform::Keychain& keychain() {
    // Checked before the static below, so the real keychain is not set up by a call made while an
    // override stands.
    if (platform::Keychain* chosen = g_override.load()) return *chosen;
    // Set up once; concurrent first users wait for the one set-up.
    static const std::unique_ptr<platform::Keychain> real = platform::make_secret_service_keychain();
    return *real;
}

// Keeps the override it displaces, so scopes nest: with A and then B in force, ending B brings A
// back and ending A restores what stood before. They must end in reverse order, or a stale pointer
// is put back.
ScopedKeychain::ScopedKeychain(platform::Keychain& backend) : previous_(g_override.exchange(&backend)) {}
ScopedKeychain::~ScopedKeychain() { g_override.store(previous_); }

std::expected<std::filesystem::path, CliError> credentials_path() {
    auto dir = config::config_dir(platform::environment());
    if (!dir) return std::unexpected(std::move(dir.error()));
    return *dir / "credentials.toml";
}

// The base URL is not used: the choice is the same for every URL.
CredentialStore credential_store(std::string_view) {
    const auto chosen = platform::environment().get("TESSARIN_CREDENTIAL_STORE");
    // Only the exact value "file" forces the file; with another value, such as "File", the
    // keychain is still tried.
    if (chosen && *chosen == "file") return CredentialStore::File;
    if (auto usable = keychain().check_available(); !usable) {
        api::log_debug(log_target, "keychain unavailable: " + usable.error().text);
        return CredentialStore::File;
    }
    return CredentialStore::Keychain;
}

std::expected<std::optional<Credential>, CliError> stored_credential(std::string_view base_url) {
    if (credential_store(base_url) == CredentialStore::Keychain) {
        auto secret = keychain().read(keychain_service, base_url);
        if (!secret) {
            // A failed read is logged and falls through to the file, as does an absent or empty
            // secret, so a login kept in the file is found even while the keychain is usable.
            api::log_debug(log_target, "keychain read failed: " + secret.error().text);
        } else if (*secret && !(*secret)->view().empty()) {
            return Credential{api::Secret((*secret)->release()), api::CredentialSource::keychain};
        }
    }
    auto path = credentials_path();
    if (!path) return std::unexpected(std::move(path.error()));
    // No lock: writers replace the file in one rename.
    auto document = read_credentials(*path);
    if (!document) return std::unexpected(std::move(document.error()));
    // No document means no login.
    if (!*document) return std::optional<Credential>{};
    return file_entry(**document, base_url);
}

std::expected<std::optional<Credential>, CliError> credential(std::string_view base_url) {
    // Returns before a store is asked, so with the variable set a corrupt credentials file cannot
    // fail the lookup.
    if (auto key = platform::environment().get_trimmed("TESSARIN_API_KEY"))
        return Credential{api::Secret(std::move(*key)), api::CredentialSource::env};
    return stored_credential(base_url);
}

namespace {

// Makes edits computed on the document of the file at `path`; a result that
// would not read again is the file's syntax error.
std::expected<void, CliError> apply_edits(const std::filesystem::path& path, platform::TomlDocument& document,
                                          const std::optional<platform::TomlEdits>& edits) {
    if (!edits) return {};  // not reached: the root holds every table
    auto applied = document.apply(*edits);
    if (applied) return {};
    const platform::TomlParseError& fault = applied.error();
    return std::unexpected(toml_syntax_error(path.string(), document.to_string(),
                                             TomlFault{std::string(fault.message()), std::nullopt},
                                             Text::message("errors-credentials-corrupt-hint")));
}

// The caller holds the file's lock.
std::expected<void, CliError> write_credentials(const std::filesystem::path& path,
                                                const platform::TomlDocument& document) {
    // The file holds tokens: only its owner may read it, also after a rewrite.
    const auto options = config::locked_write_options(config::own_file_options(config::FileAccess::owner_only));
    std::string text = document.to_string();
    auto written = platform::write_file_atomically(path, text, options);
    // Wiped before the result is checked, so the serialised tokens are cleared after a failed
    // write too. Unlike a plain `memset`, `explicit_bzero` is not optimised away for a buffer that
    // is about to die.
    explicit_bzero(text.data(), text.size());
    if (!written) return std::unexpected(CliError::io(IoAction::Write, path.string(), written.error().code));
    return {};
}

}  // namespace

std::expected<void, CliError> store_login_in_file(std::string_view base_url, std::string_view token) {
    auto dir = config::config_dir(platform::environment());
    if (!dir) return std::unexpected(std::move(dir.error()));
    const std::filesystem::path path = *dir / "credentials.toml";
    // Held from before the read until after the write. Otherwise two processes storing logins for
    // different URLs could start from the same document, and the later write would drop the
    // other's login.
    auto lock = config::lock_file(path, {}, platform::environment());
    if (!lock) return std::unexpected(std::move(lock.error()));
    auto document = read_credentials(path);
    if (!document) return std::unexpected(std::move(document.error()));
    platform::TomlDocument edited = *document ? std::move(**document) : platform::TomlDocument();
    // A table kept for this URL is replaced whole, keys a person added included.
    if (auto made = apply_edits(path, edited, edited.insert_table({base_url})); !made) return made;
    // Computed only once the table edit has been applied, as the key goes into the table which
    // that edit made.
    auto set = edited.set_value({base_url, "token"}, platform::TomlValue::string(std::string(token)));
    auto stored = apply_edits(path, edited, set);
    // The edits carry the token in their text, so they are wiped before a failure can return.
    if (set) {
        for (auto& edit : *set) explicit_bzero(edit.content.data(), edit.content.size());
    }
    if (!stored) return stored;
    return write_credentials(path, edited);
}

// Changes the file alone and leaves the keychain as it is. True means that a table for the URL was
// removed, whether or not it held a usable token.
std::expected<bool, CliError> remove_stored_login(std::string_view base_url) {
    auto dir = config::config_dir(platform::environment());
    if (!dir) return std::unexpected(std::move(dir.error()));
    const std::filesystem::path path = *dir / "credentials.toml";
    auto lock = config::lock_file(path, {}, platform::environment());
    if (!lock) return std::unexpected(std::move(lock.error()));
    auto document = read_credentials(path);
    if (!document) return std::unexpected(std::move(document.error()));
    if (!*document) return false;
    const auto removal = (*document)->remove({base_url});
    // Nothing is kept for this URL, so the file is left unwritten.
    if (!removal) return false;
    if (auto removed = apply_edits(path, **document, removal); !removed)
        return std::unexpected(std::move(removed.error()));
    // With tables for A and B, removing A rewrites the file with B; removing B then empties the
    // root, and the file is deleted instead of being written empty.
    if (!(*document)->root().empty()) {
        if (auto written = write_credentials(path, **document); !written)
            return std::unexpected(std::move(written.error()));
        return true;
    }
    std::error_code ec;
    // `remove` gives false with no error code when the file is already gone, which counts as
    // success here.
    if (!std::filesystem::remove(path, ec) && ec) return std::unexpected(remove_file_error(path.string(), ec));
    return true;
}

CliError login_expired_error() {
    // Built locally with the code of an expired token, so that it takes the same path as an error
    // the service sends.
    protocol::ApiError error;
    error.code = protocol::ErrorCode::expired_token;
    return api::error_from_api(std::move(error), Text::message("errors-login-expired"),
                               Text::message("errors-login-again-hint"));
}

}  // namespace tessarin::auth
