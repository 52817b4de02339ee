/*
 * Lists the account's API keys or revokes one of them. run builds an authenticated client first,
 * then either checks the id and calls revoke, or falls through to list. Both send one request and
 * pass a failure up unchanged; on success they print JSON or localized text. Text taken from key
 * records is made terminal-safe on its way into a line.
 */
#include "src/commands/keys.hpp"

#include "assist/render/amounts.hpp"
#include "platform/terminal_safe.hpp"
#include "protocol/account_codec.hpp"
#include "src/api/endpoints.hpp"
#include "src/base/error_output.hpp"
#include "src/base/output.hpp"
#include "src/auth/client.hpp"
#include "l10n/render.hpp"
#include "src/session/settings.hpp"
#include "src/ui/print_lines.hpp"

namespace tessarin::commands::keys {

namespace {

// A missing time is shown as the localized word for never; this serves both the last use and the
// expiry.
std::string when_or_never(const std::optional<std::string>& when) {
    return when ? platform::terminal_safe(*when) : render_text_to_string(Text::message("account-never"));
}

// With a credit limit the text gives spent and limit together; without one it is the spent figure
// alone, so an unlimited key shows no made-up limit.
std::string spent_text(const api::ApiKey& key) {
    if (key.credit_limit)
        return render_text_to_string(Text::message("account-key-spent-of")
                                         .arg("spent", assist::format_amount(key.credits_spent))
                                         .arg("limit", assist::format_credits(*key.credit_limit)));
    return assist::format_credits(key.credits_spent);
}

asio::awaitable<std::expected<void, CliError>> list(const api::ApiClient& client, const Settings& settings) {
    auto keys = co_await api::keys(client);
    if (!keys) co_return std::unexpected(std::move(keys.error()));
    if (settings.style.json) co_return print_json(settings.style.stdout_terminal, keys->json);
    // No keys is a success. The note goes to stderr, so stdout stays empty for a caller reading
    // it. JSON mode has already returned above and prints the answer even when the list is empty.
    if (keys->record.empty()) {
        if (!settings.global.quiet) print_err_line(render_text_to_string(Text::message("account-no-keys")));
        co_return std::expected<void, CliError>{};
    }
    co_return ui::print_lines(render_key_lines(keys->record), settings.style.color_stdout, settings.style.styled_text);
}

asio::awaitable<std::expected<void, CliError>> revoke(const api::ApiClient& client, const Settings& settings,
                                                      const std::string& id) {
    auto done = co_await api::revoke_key(client, id);
    if (!done) co_return std::unexpected(std::move(done.error()));
    if (settings.style.json) {
        protocol::JsonValue answer = protocol::JsonValue::object();
        answer["revoked"] = id;
        co_return print_json(settings.style.stdout_terminal, answer);
    }
    // The id is printed without terminal_safe because run has let through only ids that passed
    // check_key_id.
    co_return print_line(render_text_to_string(Text::message("account-key-revoked").arg("id", id)));
}

}  // namespace

std::string render_key_lines(const std::vector<api::ApiKey>& keys) {
    std::string text;
    for (const api::ApiKey& key : keys) {
        // The line feed goes before each line but the first, which leaves none at the end.
        if (!text.empty()) text += '\n';
        text += render_text_to_string(Text::message("account-key-line")
                                          .arg("id", platform::terminal_safe(key.id))
                                          .arg("kind", std::string(protocol::Enum<protocol::KeyKind>::name(key.kind)))
                                          .arg("prefix", platform::terminal_safe(key.prefix))
                                          .arg("name", platform::terminal_safe(key.name))
                                          .arg("created", platform::terminal_safe(key.created_at))
                                          .arg("used", when_or_never(key.last_used_at))
                                          .arg("expires", when_or_never(key.expires_at))
                                          .arg("spent", spent_text(key)));
    }
    return text;
}

std::expected<void, CliError> check_key_id(std::string_view id) {
    // Starting from "not empty" makes the empty id fail although the loop never runs. The ranges
    // are compared by hand so that no locale can widen them: "ab_1-C" passes, while "a/b" or a
    // byte above 0x7F fails.
    bool fine = !id.empty();
    for (const char c : id) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = c >= '0' && c <= '9';
        fine = fine && (letter || digit || c == '-' || c == '_');
    }
    if (fine) return {};
    return std::unexpected(CliError::usage(Text::message("errors-key-id").arg("id", platform::terminal_safe(id))));
}

asio::awaitable<std::expected<void, CliError>> run(const cli::KeysCommand& command, const Settings& settings) {
    auto client = auth::api_client(settings);
    if (!client) co_return std::unexpected(std::move(client.error()));
    if (const auto* revoking = std::get_if<cli::KeysCommand::Revoke>(&command.value)) {
        // The check comes before the request, so a malformed id is never sent. The client is built
        // earlier still, so a failure there is reported ahead of a bad id.
        if (auto checked = check_key_id(revoking->id); !checked) co_return std::unexpected(std::move(checked.error()));
        co_return co_await revoke(*client, settings, revoking->id);
    }
    co_return co_await list(*client, settings);
}

}  // namespace tessarin::commands::keys
