/*
 * Signs the person in and out. run gets a token, either pasted on stdin or through the device
 * flow, proves it by asking the service who it belongs to, and only then stores it in the keychain
 * or the login file and reports the account. logout goes the other way: it asks the service to end
 * the sign-in, then clears the local copies, keeping some failures back so that the clean-up still
 * happens. Browser, host name, clock and sleeper come in through Seams, which fit also sets on the
 * clients.
 */
#include "src/commands/login.hpp"

#include <algorithm>
#include <chrono>
#include <string.h>

#include "platform/browser.hpp"
#include "platform/echo.hpp"
#include "platform/env.hpp"
#include "platform/host_name.hpp"
#include "platform/terminal_safe.hpp"
#include "platform/url.hpp"
#include "platform/utf8_text.hpp"
#include "protocol/error.hpp"
#include "protocol/json_writer.hpp"
#include "protocol/plan.hpp"
#include "src/api/base_url.hpp"
#include "src/api/device.hpp"
#include "src/api/endpoints.hpp"
#include "src/api/errors.hpp"
#include "src/api/log.hpp"
#include "src/api/secret.hpp"
#include "src/auth/credential.hpp"
#include "src/base/error_output.hpp"
#include "src/base/output.hpp"
#include "src/auth/client.hpp"
#include "src/commands/query_input.hpp"
#include "src/config/dirs.hpp"
#include "l10n/render.hpp"
#include "src/session/settings.hpp"
#include "src/ui/appearance.hpp"

namespace tessarin::commands::login {

namespace {

using protocol::ErrorCode;

constexpr std::string_view kLoginLog = "tessarin::commands::login";
constexpr std::string_view kAuthLog = "tessarin::auth";
constexpr std::chrono::seconds kSlowDownStep{5};
constexpr std::chrono::seconds kLeastPollGap{1};

void note(const Text& text) { print_err_line(render_text_to_string(text)); }

// A variable that is set but empty counts as no key.
bool key_in_environment() { return platform::environment().get_non_empty("TESSARIN_API_KEY").has_value(); }

// Only picks the wording of the note after a save; auth::credential_store decides where the token
// goes. The match is exact, so "File" does not count.
bool file_store_chosen() {
    const auto chosen = platform::environment().get("TESSARIN_CREDENTIAL_STORE");
    return chosen && *chosen == "file";
}

/// The rate-limit waits told on stderr unless quiet, the seams in place.
void fit(api::ApiClient& client, const Settings& settings, const Seams& seams) {
    client.wait = settings.wait;
    // Cleared first, so a quiet run is left with no callback at all; the waits themselves still
    // happen, as only the telling depends on quiet.
    client.on_wait = nullptr;
    if (!settings.global.quiet) client.on_wait = [](std::string_view line) { print_err_line(line); };
    client.clock = seams.clock;
    client.sleeper = seams.sleeper;
}

/// An error of the service's own shape with this client's words.
CliError service_error(ErrorCode code, const Text& message, const Text& hint) {
    protocol::ApiError error;
    error.code = code;
    return api::error_from_api(std::move(error), message, hint);
}

/// The key pasted on stdin; echo is off while a terminal types it.
std::expected<api::Secret, CliError> read_pasted_key() {
    const bool terminal = platform::environment().is_terminal(platform::StdStream::in);
    if (terminal) note(Text::message("account-paste-key"));
    std::expected<std::optional<std::string>, CliError> line;
    {
        // The inner block limits the object's life to the read, so echo is no longer held off when
        // errors or later notes are printed.
        const platform::EchoOff hidden;
        line = read_stdin_line();
    }
    if (!line) return std::unexpected(std::move(line.error()));
    // End of input without a line becomes an empty string, which pasted_token turns into its "no
    // key" usage error.
    std::string text = *line ? std::move(**line) : std::string();
    if (*line) api::wipe_text(**line);
    return pasted_token(std::move(text));
}

/// The slow-down's new interval: five seconds more, or the service's
/// figure when that is larger.
std::chrono::seconds slowed_down(std::chrono::seconds interval, const protocol::ApiError& error) {
    // With an interval of 5 s, an asked figure of 30 gives 30 and one of 7 gives 10, since the
    // step already exceeds it. A missing, negative or non-integer figure leaves the plain step, so
    // the interval grows on every slow-down.
    std::chrono::seconds next = interval + kSlowDownStep;
    if (error.details) {
        const auto found = error.details->member("interval");
        if (found && found->is_number_unsigned()) {
            const auto asked = found->get<std::uint64_t>();
            // Beyond any sign-in's life anyway; keeps the sum from overflowing.
            const auto capped = static_cast<std::int64_t>(std::min<std::uint64_t>(asked, 1ull << 40));
            next = std::max(next, std::chrono::seconds(capped));
        }
    }
    return next;
}

/// Whether the UTF-8 text holds a C0 or C1 control character or DEL.
bool holds_control_character(std::string_view text) noexcept {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) return true;
        // C1 controls are two bytes in UTF-8, C2 followed by 80 to 9F. Both bytes must be looked
        // at: C2 A0, the no-break space, passes, and a byte in 80 to 9F after another lead byte is
        // part of an ordinary character.
        if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F &&
            static_cast<unsigned char>(text[i + 1]) >= 0x80)
            return true;
    }
    return false;
}

/// The summary of the codes for a program reading stderr, as one line.
std::string device_summary(const api::DeviceAuthorization& device) {
    protocol::JsonValue summary = protocol::JsonValue::object();
    summary["verification_uri"] = device.verification_uri;
    summary["verification_uri_complete"] = device.verification_uri_complete;
    summary["user_code"] = device.user_code;
    summary["expires_in"] = device.expires_in;
    summary["interval"] = device.interval;
    return protocol::to_json_text(summary);
}

/// Steps from the codes to the access token.
asio::awaitable<std::expected<api::Secret, CliError>> device_flow(const cli::LoginArgs& args, const Settings& settings,
                                                                  std::string base, const Seams& seams) {
    // No time-out override: the setting bounds the wait for approval, not
    // each of these requests.
    auto made = api::client_for_checked_url(std::move(base), std::nullopt);
    if (!made) co_return std::unexpected(std::move(made.error()));
    api::ApiClient client = std::move(*made);
    fit(client, settings, seams);

    const bool open_browser = !args.no_browser && ui::appearance::is_interactive(settings.style.json);
    api::DeviceAuthorizationRequest request{sign_in_name(args.name, seams.host_name)};
    auto device = co_await api::device_authorization(client, request);
    if (!device) co_return std::unexpected(std::move(device.error()));

    // Both addresses are checked before either is printed or opened. The complete one is never
    // opened here, but the JSON summary hands it to a program that may do so.
    for (const std::string* uri : {&device->verification_uri, &device->verification_uri_complete}) {
        if (auto safe = check_verification_uri(*uri); !safe) co_return std::unexpected(std::move(safe.error()));
    }
    if (settings.style.json) {
        // The summary goes to stderr because stdout is kept for the final JSON answer.
        print_err_line(device_summary(*device));
    } else {
        note(Text::message("account-device-open")
                 .arg("code", platform::terminal_safe(device->user_code))
                 .arg("url", platform::terminal_safe(device->verification_uri)));
    }
    if (open_browser) {
        note(Text::message("account-device-enter"));
        // The line only serves as a pause and its content is wiped unused. End of input or a read
        // error does not stop the flow: the browser is opened all the same.
        if (auto line = read_stdin_line(); line && *line) api::wipe_text(**line);
        // A browser that will not open is no failure of the login, as the address and code can
        // still be used by hand.
        if (auto opened = seams.open_browser(device->verification_uri); !opened)
            note(Text::message("account-browser-failed").arg("error", platform::terminal_safe(opened.error())));
    }
    if (!settings.global.quiet) note(Text::message("account-waiting"));

    // The shorter of the codes' lifetime and the time-out setting bounds the wait. With codes good
    // for 600 s, a setting of 120 waits 120 s and ends as "gave up"; a setting of 900 waits 600 s
    // and ends as "expired". When both are equal, wait is not below expires, so it also ends as
    // "expired".
    const std::chrono::seconds expires(device->expires_in);
    std::chrono::seconds wait = expires;
    if (settings.timeout && *settings.timeout <= expires) wait = *settings.timeout;
    // The time starts here, after the pause for Enter. If the codes run out sooner at the service,
    // its expired_token answer ends the loop.
    const auto deadline = seams.clock->now() + wait;
    std::chrono::seconds interval(device->interval);
    const api::DeviceTokenRequest poll{device->device_code};

    for (bool first = true;; first = false) {
        // A faulty service (or proxy) asking for no pause must not make the
        // loop hammer it: polls are at least a second apart.
        if (!first) interval = std::max(interval, kLeastPollGap);
        // Never sleep past the deadline: an interval longer than the wait
        // ends the login when the deadline comes, without a last poll.
        const Sleeper::Duration left = std::max<Sleeper::Duration>(deadline - seams.clock->now(), {});
        // Compared in seconds first: a huge interval would overflow the clock's unit.
        const bool runs_past = interval > std::chrono::ceil<std::chrono::seconds>(left) ||
                               std::chrono::duration_cast<Sleeper::Duration>(interval) > left;
        // With 3 s left and an interval of 5 s, runs_past is true: the loop sleeps the 3 s and
        // ends below without polling. With 5 s left it sleeps 5 s and may still poll. Rounding up
        // keeps the first comparison from misjudging part seconds: 4.2 s left counts as 5 there,
        // and the second, exact comparison decides.
        if (!runs_past || left > Sleeper::Duration::zero())
            co_await seams.sleeper->sleep(runs_past ? left : std::chrono::duration_cast<Sleeper::Duration>(interval));
        // The clock is read again because a sleep may last longer than asked; a poll exactly at
        // the deadline is still allowed.
        if (runs_past || seams.clock->now() > deadline) {
            if (wait < expires)
                co_return std::unexpected(service_error(
                    ErrorCode::expired_token, Text::message("errors-login-gave-up").arg("seconds", wait.count()),
                    Text::message("errors-login-gave-up-hint")));
            co_return std::unexpected(auth::login_expired_error());
        }
        auto token = co_await api::device_token(client, poll);
        if (token) co_return token->take_token();
        CliError& error = token.error();
        switch (error.code()) {
            // The person has not decided yet, so the loop goes round with the same interval.
            case ErrorCode::authorization_pending:
                break;
            case ErrorCode::slow_down:
                // The longer interval stays for all later polls, since it replaces the loop's own
                // variable.
                interval = slowed_down(interval, error.api());
                break;
            case ErrorCode::access_denied:
                co_return std::unexpected(std::move(error).with_hint(Text::message("errors-login-denied")));
            case ErrorCode::expired_token:
                co_return std::unexpected(auth::login_expired_error());
            // These failures say nothing about the person's decision, so they do not throw away a
            // sign-in that may be approved any moment. The retries keep the current interval and
            // end at the deadline at the latest.
            case ErrorCode::rate_limited:
            case ErrorCode::concurrency_limited:
            case ErrorCode::overloaded:
            case ErrorCode::upstream_unavailable:
            case ErrorCode::upstream_timeout:
            case ErrorCode::internal:
            case ErrorCode::unknown:
                api::log_debug(kLoginLog, "login poll failed, trying again: " + error.display());
                break;
            // Any other code ends the login with the service's error as it is.
            default:
                co_return std::unexpected(std::move(error));
        }
    }
}

/// The line that says who is now signed in.
void report(const Settings& settings, std::string_view token, const protocol::Me& me) {
    const std::optional<std::string> email =
        me.email ? std::optional<std::string>(platform::terminal_safe(*me.email)) : std::nullopt;
    // A pasted API key gets a line without the plan and returns before the note about queries,
    // which concerns sign-ins only.
    if (api::is_api_key(token)) {
        (void)print_line(render_text_to_string(email ? Text::message("account-logged-in-key").arg("email", *email)
                                                     : Text::message("account-logged-in-key-anonymous")));
        return;
    }
    const std::string plan(protocol::Enum<protocol::PlanId>::name(me.plan));
    (void)print_line(
        render_text_to_string(email ? Text::message("account-logged-in").arg("email", *email).arg("plan", plan)
                                    : Text::message("account-logged-in-anonymous").arg("plan", plan)));
    // Shown only when the service says outright that queries are not allowed; a missing "allowed"
    // is passed over in silence.
    if (me.allowed && !me.allowed->cli_queries && !settings.global.quiet)
        note(Text::message("account-no-queries-sign-in"));
}

}  // namespace

Seams Seams::system() {
    // Only the browser and host name are set here; the other members keep the defaults of Seams.
    Seams seams;
    seams.open_browser = [](std::string_view url) { return platform::open_in_browser(url); };
    seams.host_name = [] { return platform::host_name(); };
    return seams;
}

std::expected<api::Secret, CliError> pasted_token(std::string line) {
    // rest is a view into line, so line must stay unchanged until the token has been copied out.
    // Each way out wipes line, so the pasted text does not linger in this buffer.
    std::string_view rest = line;
    while (rest.starts_with(BYTE_ORDER_MARK)) rest.remove_prefix(BYTE_ORDER_MARK.size());
    // Trimming follows the byte order marks, so "mark, space, key" comes out as the key. A mark
    // after leading white space is not removed and stays in the text that token_well_formed
    // judges.
    rest = platform::trim_white_space(rest);
    if (rest.empty()) {
        api::wipe_text(line);
        return std::unexpected(CliError::usage(Text::message("errors-no-key-on-stdin")));
    }
    if (!api::token_well_formed(rest)) {
        api::wipe_text(line);
        return std::unexpected(auth::malformed_token_error(std::nullopt));
    }
    // The copy must be made before the wipe on the next line, which destroys the text that rest
    // points to.
    api::Secret token{std::string(rest)};
    api::wipe_text(line);
    return token;
}

std::optional<std::string> sign_in_name(const std::optional<std::string>& name,
                                        const std::function<std::optional<std::string>()>& host_name) {
    // A name of nothing but white space counts as not given and the host name takes its place.
    // Trimming is for this test only: " laptop " is returned with its spaces.
    if (name && !platform::trim_white_space(*name).empty()) return *name;
    if (!host_name) return std::nullopt;
    return host_name();
}

std::expected<void, CliError> check_verification_uri(std::string_view uri) {
    auto parsed = platform::Url::parse(uri);
    // The parser drops tabs and line feeds and trims control characters, but
    // the browser is given the address as received: one holding any is refused.
    bool safe = !holds_control_character(uri) && parsed.has_value() && parsed->host.has_value() &&
                !parsed->host_text().empty() && parsed->username.empty() && parsed->password.empty();
    // Plain http is accepted for a loopback host only, where the traffic stays on the machine;
    // https is accepted for any host. Other schemes are refused, so the service cannot make the
    // browser launcher open a file or another program's address.
    if (safe) safe = parsed->scheme == "https" || (parsed->scheme == "http" && api::is_loopback_host(*parsed));
    if (safe) return {};
    return std::unexpected(
        CliError::internal(Text::message("errors-login-bad-uri").arg("uri", platform::terminal_safe(uri))));
}

std::expected<void, CliError> store_credential(std::string_view base_url, std::string_view token,
                                               const Settings& settings) {
    // With the keychain chosen, a successful write returns from inside this block. A failed one is
    // not an error: it falls through to the file, as if that had been the store.
    if (auth::credential_store(base_url) == auth::CredentialStore::Keychain) {
        auto written = auth::keychain().write(auth::keychain_service, base_url, token);
        if (written) {
            // The file must not keep an older token that a later lookup could find.
            if (auto removed = auth::remove_stored_login(base_url); !removed)
                return std::unexpected(std::move(removed.error()));
            if (!settings.global.quiet) note(Text::message("account-stored-keychain"));
            return {};
        }
        // A failed write may leave an older entry behind, which a lookup could return in place of
        // the token about to go to the file. The removal is an attempt only and its result is
        // ignored.
        api::log_debug(kAuthLog, "keychain write failed: " + written.error().text);
        (void)auth::keychain().remove(auth::keychain_service, base_url);
    }
    if (auto stored = auth::store_login_in_file(base_url, token); !stored)
        return std::unexpected(std::move(stored.error()));
    if (!settings.global.quiet) {
        note(Text::message("account-stored-file"));
        note(file_store_chosen() ? Text::message("account-file-private-windows")
                                 : Text::message("account-keychain-unavailable"));
    }
    return {};
}

asio::awaitable<std::expected<void, CliError>> run(const cli::LoginArgs& args, const Settings& settings, Seams seams) {
    if (key_in_environment() && !settings.global.quiet) note(Text::message("account-login-env-note"));
    auto base = api::base_url(settings);
    if (!base) co_return std::unexpected(std::move(base.error()));
    note(Text::message("account-consent"));

    // A placeholder, since std::expected needs a value or an error from the start; both branches
    // below replace it.
    std::expected<api::Secret, CliError> token = std::unexpected(CliError());
    if (args.with_token) {
        token = read_pasted_key();
    } else {
        token = co_await device_flow(args, settings, *base, seams);
    }
    if (!token) co_return std::unexpected(std::move(token.error()));

    auto client = auth::api_client_with_token(settings, std::move(*token), std::nullopt);
    if (!client) co_return std::unexpected(std::move(client.error()));
    fit(*client, settings, seams);
    // This request proves the token. A rejected one returns here, before anything is stored, so an
    // earlier login stays as it was.
    auto me = co_await api::me(*client);
    if (!me) co_return std::unexpected(std::move(me.error()));
    // The view borrows from the client's token, so client must live, with its token untouched,
    // until the report is done.
    const std::string_view proved = client->token->view();
    if (auto stored = store_credential(*base, proved, settings); !stored)
        co_return std::unexpected(std::move(stored.error()));
    if (settings.style.json) {
        // Storing comes first, so a failure to print leaves the person signed in.
        if (auto printed = print_json(settings.style.stdout_terminal, me->json); !printed)
            co_return std::unexpected(std::move(printed.error()));
    } else {
        report(settings, proved, me->record);
    }
    co_return std::expected<void, CliError>{};
}

asio::awaitable<std::expected<void, CliError>> logout(const Settings& settings, Seams seams) {
    if (key_in_environment() && !settings.global.quiet) note(Text::message("account-logout-env-note"));
    auto base = api::base_url(settings);
    if (!base) co_return std::unexpected(std::move(base.error()));
    auto stored = auth::stored_credential(*base);
    if (!stored) co_return std::unexpected(std::move(stored.error()));

    const auto print_outcome = [&settings](bool logged_out) -> std::expected<void, CliError> {
        if (settings.style.json) {
            protocol::JsonValue answer = protocol::JsonValue::object();
            answer["logged_out"] = logged_out;
            return print_json(settings.style.stdout_terminal, answer);
        }
        if (logged_out) return print_line(render_text_to_string(Text::message("account-logged-out")));
        return {};
    };
    // Nothing stored is a success: JSON says "logged_out": false, and text mode writes nothing to
    // stdout.
    if (!*stored) {
        if (!settings.global.quiet) note(Text::message("account-no-stored-login"));
        co_return print_outcome(false);
    }

    std::optional<CliError> revocation;
    // A stored API key is only forgotten on this machine and stays valid at the service; a
    // sign-in's token is revoked there.
    if (api::is_api_key((*stored)->token.view())) {
        if (!settings.global.quiet) note(Text::message("account-stored-is-key"));
    } else {
        // The token is moved into the client, so stored must not be read for it afterwards. If no
        // client can be built, logout stops with the local copies still in place.
        auto client = auth::api_client_with_token(settings, std::move((*stored)->token), (*stored)->source);
        if (!client) co_return std::unexpected(std::move(client.error()));
        fit(*client, settings, seams);
        auto revoked = co_await api::logout(*client);
        // Kept for later instead of returned, so that being offline or refused does not leave the
        // token on this machine.
        if (!revoked) revocation = std::move(revoked.error());
    }

    std::optional<std::string> keychain_failure;
    if (auth::credential_store(*base) == auth::CredentialStore::Keychain) {
        auto removed = auth::keychain().remove(auth::keychain_service, *base);
        if (!removed) {
            api::log_debug(kAuthLog, "keychain delete failed: " + removed.error().text);
            // A failure that left nothing behind changes nothing for the person.
            auto still = auth::keychain().read(auth::keychain_service, *base);
            // Only an entry that can still be read counts as a failure. If the read fails or finds
            // nothing, the failed delete is just logged.
            if (still && *still) keychain_failure = removed.error().text;
        }
    }
    // The file is cleared whichever store is in use, since a login may have fallen back to it when
    // the keychain failed.
    if (auto removed = auth::remove_stored_login(*base); !removed)
        co_return std::unexpected(std::move(removed.error()));
    // A token still in the keychain is reported ahead of a failed revocation, so with both only
    // this error is shown.
    if (keychain_failure)
        co_return std::unexpected(
            CliError::internal(Text::message("errors-keychain-delete").arg("error", *keychain_failure))
                .with_hint(Text::message("errors-keychain-delete-hint").arg("account", config::redact_url(*base))));
    // An unauthenticated answer means the service no longer accepts the token, so there is nothing
    // left to revoke and logout succeeds. Any other failure is reported although the local copies
    // are gone, because the token may still work.
    if (revocation && revocation->code() != ErrorCode::unauthenticated)
        co_return std::unexpected(
            CliError::internal(Text::message("errors-logout-not-revoked").arg("error", revocation->shown_message()))
                .with_hint(Text::message("errors-logout-not-revoked-hint")));
    co_return print_outcome(true);
}

}  // namespace tessarin::commands::login
