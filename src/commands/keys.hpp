#pragma once
// `tessarin keys`: the account's API keys and sign-ins, listed or revoked.

#include <expected>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "src/api/endpoints.hpp"
#include "src/base/error.hpp"
#include "src/cli/args.hpp"

namespace tessarin {
struct Settings;
}

namespace tessarin::commands::keys {

/// `keys list` and `keys revoke ID`. The answer's shape is checked in every
/// output mode; JSON output prints it as received.
asio::awaitable<std::expected<void, CliError>> run(const cli::KeysCommand& command, const Settings& settings);

/// One line per key, in the answer's order, every text from the service made
/// terminal-safe; no final line feed.
std::string render_key_lines(const std::vector<api::ApiKey>& keys);

/// A revoke id: one or more of ASCII letters, digits, "-" and "_";
/// "errors-key-id" otherwise.
std::expected<void, CliError> check_key_id(std::string_view id);

}  // namespace tessarin::commands::keys
