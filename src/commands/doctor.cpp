/*
 * Collects a list of checks on the installation and prints it as text or JSON, with a failing exit
 * code when one of them failed. checks gathers local facts first, then asks the service whether it
 * is ready and which account the login belongs to, one request after the other, and ends with the
 * harness integrations and the updater. A problem found becomes an entry rather than an error, so
 * later checks still run; failing to build the HTTP client is the exception. within bounds the two
 * requests, and the render functions turn the finished list into output.
 */
#include "src/commands/doctor.hpp"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <utility>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "corvu/harness_status.hpp"
#include "pavek/install.hpp"
#include "platform/terminal_safe.hpp"
#include "protocol/error.hpp"
#include "protocol/plan.hpp"
#include "src/api/base_url.hpp"
#include "src/api/client.hpp"
#include "src/api/endpoints.hpp"
#include "src/auth/credential.hpp"
#include "src/base/error_output.hpp"
#include "src/base/output.hpp"
#include "src/cli/definition.hpp"
#include "src/commands/setup_payload.hpp"
#include "src/config/dirs.hpp"
#include "l10n/render.hpp"
#include "src/ui/appearance.hpp"
#include "src/updates/updater.hpp"
#include "term/style.hpp"

namespace tessarin::commands::doctor {

namespace {

namespace fs = std::filesystem;

DoctorCheck entry(const char* name, CheckStatus status, Text detail) {
    return DoctorCheck{Text::message(l10n::StaticStr::from_static(name)), status, std::move(detail)};
}

// The outcome of one network check raced against its timer: the check's
// result, or none when the timer ran out first.
template <class T>
struct Race {
    // Room for two messages, one from the task and one from the timer, so neither try_send finds
    // the channel full even when nobody receives the second.
    explicit Race(const asio::any_io_executor& executor) : finished(executor, 2) {}
    asio::experimental::concurrent_channel<void(asio::error_code, bool)> finished;
    // Guards result, which the task's handler writes and the waiting coroutine reads, possibly on
    // different threads.
    std::mutex mutex;
    std::optional<T> result;
};

// Waits for `task` at most `limit`. A task still running when the timer
// fires is told to stop through `cancel` and left to end on its own: the
// report does not wait for it. The timer decides: a result taken at or after
// the deadline by `clock` (the request's own time-out ending, say, which
// started after the timer) counts as no answer.
template <class T>
asio::awaitable<std::optional<T>> within(std::chrono::milliseconds limit, const platform::Clock& clock,
                                         asio::awaitable<T> task, api::CancelFlag cancel) {
    const auto executor = co_await asio::this_coro::executor;
    // Shared ownership, because a task that outlives this coroutine still writes its result and
    // sends its signal into the race.
    auto race = std::make_shared<Race<T>>(executor);
    const auto deadline = clock.now() + limit;
    asio::co_spawn(executor, std::move(task), [race](const std::exception_ptr& failure, T result) {
        // A task that threw leaves result empty but still signals, so the wait ends at once and
        // the caller sees it as no answer.
        if (!failure) {
            std::lock_guard lock(race->mutex);
            race->result.emplace(std::move(result));
        }
        race->finished.try_send(asio::error_code{}, true);
    });
    asio::steady_timer timer(executor, limit);
    timer.async_wait([race](const asio::error_code& error) {
        // A cancelled wait arrives with an error set and must not signal; only a timer that ran
        // out does.
        if (!error) race->finished.try_send(asio::error_code{}, true);
    });
    asio::error_code ignored;
    // The first signal ends the wait, whichever side sent it. The message does not tell which it
    // was, so that is worked out below from the clock and result.
    co_await race->finished.async_receive(asio::redirect_error(asio::use_awaitable, ignored));
    timer.cancel();
    // With a limit of 5000 ms, a result seen at 4999 ms counts and one seen at 5000 ms does not.
    const bool late = clock.now() >= deadline;
    std::lock_guard lock(race->mutex);
    if (race->result && !late) co_return std::move(race->result);
    cancel->store(true);
    co_return std::nullopt;
}

using Sent = std::expected<void, CliError>;
using Account = std::expected<api::Decoded<protocol::Me>, CliError>;

// The checks' requests own what they use: one may outlive its timer.
asio::awaitable<Sent> ready_request(std::shared_ptr<const api::ApiClient> client, api::CancelFlag cancel) {
    co_return co_await api::ready(*client, std::move(cancel));
}

asio::awaitable<Account> account_request(std::shared_ptr<const api::ApiClient> client, api::CancelFlag cancel) {
    co_return co_await api::me(*client, std::move(cancel));
}

// A new flag per request: within sets it and nothing clears it, so a shared one would also cancel
// the login request after a readiness time-out.
api::CancelFlag cancel_flag() { return std::make_shared<std::atomic<bool>>(false); }

// Dividing as a double keeps part seconds: 2500 ms becomes 2.5.
Text no_answer(std::chrono::milliseconds limit) {
    return Text::message("doctor-no-answer").arg("seconds", static_cast<double>(limit.count()) / 1000.0);
}

Text error_detail(const CliError& error) { return detail_text(error.api(), error.show_code); }

Text source_text(api::CredentialSource source) {
    switch (source) {
        case api::CredentialSource::keychain:
            return Text::message("errors-source-keychain");
        case api::CredentialSource::file:
            return Text::message("errors-source-file");
        case api::CredentialSource::env:
            break;
    }
    // The variable's name is never translated.
    return Text::plain("TESSARIN_API_KEY");
}

DoctorCheck login_ok(const protocol::Me& me, api::CredentialSource source) {
    Text account = me.email ? Text::plain(*me.email) : Text::message("doctor-account");
    return entry("doctor-name-login", CheckStatus::Ok,
                 Text::message("doctor-login-ok")
                     .arg("account", std::move(account))
                     .arg("source", source_text(source))
                     .arg("plan", protocol::Enum<protocol::PlanId>::name(me.plan)));
}

// Both results are Info, so trouble with the updater's configuration shows in the report without
// changing the exit code.
DoctorCheck update_check(const Settings& settings) {
    const std::string_view mode = pavek::update_mode_name(updates::update_mode(settings));
    auto config = updates::updater_config(settings);
    if (!config) {
        return entry("doctor-name-update", CheckStatus::Info,
                     Text::message("doctor-update-error").arg("mode", mode).arg("error", config.error().message()));
    }
    const auto method = pavek::detect_install_method(*config);
    return entry(
        "doctor-name-update", CheckStatus::Info,
        Text::message("doctor-update-summary").arg("mode", mode).arg("command", config->upgrade_command(method)));
}

// What the harnesses hold in the user's scope, read without a server in the
// payload: only its name matters.
DoctorCheck integrations() {
    auto context = setup::harness_context();
    auto payload = setup::install_payload(std::nullopt, platform::environment(), setup::PayloadTexts::names_only);
    // Without a context or payload the state cannot be read, which is told as unknown and not as a
    // failure.
    if (!context || !payload) {
        return entry("doctor-name-integrations", CheckStatus::Info, Text::message("setup-summary-unknown"));
    }
    const corvu::HarnessStatus status = corvu::harness_status(*context, *payload, corvu::Scope::User);
    const std::vector<std::string> skills(status.skills.begin(), status.skills.end());
    std::vector<ServerEntry> servers;
    for (const auto& [state, harness] : status.servers) {
        // An entry in a state other than Remote keeps its harness but gets no URL;
        // integrations_check reads the missing URL as stale.
        const auto* remote = std::get_if<corvu::ServerEntryState::Remote>(&state.value);
        servers.push_back({remote ? std::optional<std::string>(remote->url) : std::nullopt, std::string(harness)});
    }
    return integrations_check(skills, servers);
}

// The credentials file's permission bits, when it is there.
std::optional<unsigned> credentials_mode(const fs::path& path) {
    std::error_code failure;
    const fs::file_status status = fs::status(path, failure);
    // The error_code overload reports a failure without throwing. A missing file and one whose
    // status cannot be read both give none, and checks then adds no entry.
    if (failure || !fs::exists(status)) return std::nullopt;
    // The mask keeps the nine permission bits with set-uid, set-gid and sticky: the four octal
    // digits credentials_check prints.
    return static_cast<unsigned>(status.permissions()) & 07777u;
}

}  // namespace

Text detail_text(const protocol::ApiError& body, bool show_code) {
    if (!show_code) return Text::plain(body.message);
    return Text::plain(fmt::format("{}: {}", protocol::Enum<protocol::ErrorCode>::name(body.code), body.message));
}

std::string join_names_or_dash(std::span<const std::string> names) {
    if (names.empty()) return "-";
    std::string out;
    for (const std::string& name : names) {
        if (!out.empty()) out += ", ";
        out += name;
    }
    return out;
}

// Servers a at U1, b at U2 and c at U1 become `a, c at U1, b at U2`. An entry without a URL is
// left out of the groups and named as stale, which makes the check fail.
DoctorCheck integrations_check(std::span<const std::string> skills, std::span<const ServerEntry> servers) {
    if (skills.empty() && servers.empty()) {
        return entry("doctor-name-integrations", CheckStatus::Info, Text::message("setup-summary-none"));
    }
    const std::string skills_text = join_names_or_dash(skills);

    // Remote entries by URL, compared and ordered byte for byte; a stable
    // sort keeps the harnesses' own order inside a group.
    std::vector<const ServerEntry*> remote;
    std::vector<std::string> stale;
    for (const ServerEntry& server : servers) {
        if (server.url) {
            remote.push_back(&server);
        } else {
            stale.push_back(server.harness);
        }
    }
    // Only entries with a URL are in remote, so the comparison may dereference it. Sorting brings
    // equal URLs together, which the grouping below depends on.
    std::stable_sort(remote.begin(), remote.end(),
                     [](const ServerEntry* a, const ServerEntry* b) { return *a->url < *b->url; });
    std::vector<std::string> groups;
    // i marks the start of a group and j runs to the first entry with another URL. For U1, U1, U2
    // the first pass ends with j at 2 and the second starts there; j moves at least one step
    // because entry i equals itself.
    for (std::size_t i = 0; i < remote.size();) {
        std::vector<std::string> ids;
        std::size_t j = i;
        for (; j < remote.size() && *remote[j]->url == *remote[i]->url; ++j) ids.push_back(remote[j]->harness);
        groups.push_back(fmt::format("{} at {}", join_names_or_dash(ids), *remote[i]->url));
        i = j;
    }
    const std::string servers_text = join_names_or_dash(groups);

    if (!stale.empty()) {
        return entry("doctor-name-integrations", CheckStatus::Fail,
                     Text::message("setup-summary-stale")
                         .arg("skills", skills_text)
                         .arg("servers", servers_text)
                         .arg("stale", join_names_or_dash(stale)));
    }
    return entry("doctor-name-integrations", CheckStatus::Info,
                 Text::message("setup-summary").arg("skills", skills_text).arg("servers", servers_text));
}

// The mask 077 covers group and others: 0600 leaves 0 and passes, 0640 leaves 040 and fails, shown
// as `0640`.
DoctorCheck credentials_check(const std::string& path, unsigned mode) {
    // A token others can read is not safe, so the bits are looked at.
    if ((mode & 077u) == 0) {
        return entry("doctor-name-credentials-permissions", CheckStatus::Ok,
                     Text::message("doctor-credentials-private"));
    }
    return entry(
        "doctor-name-credentials-permissions", CheckStatus::Fail,
        Text::message("doctor-credentials-exposed").arg("path", path).arg("mode", fmt::format("{:04o}", mode)));
}

// The coroutine holds settings and clock by reference, so both must live until it has finished.
// The order of the entries here is the order printed.
asio::awaitable<std::expected<std::vector<DoctorCheck>, CliError>> checks(const Settings& settings,
                                                                          std::chrono::milliseconds limit,
                                                                          const platform::Clock& clock) {
    std::vector<DoctorCheck> list;
    list.push_back(entry("doctor-name-version", CheckStatus::Info, Text::plain(cli::version_text())));

    auto base = api::base_url(settings);
    if (base) {
        list.push_back(entry("doctor-name-api-url", CheckStatus::Info, Text::plain(*base)));
    } else {
        list.push_back(entry("doctor-name-api-url", CheckStatus::Fail, Text::plain(base.error().message())));
    }

    auto dir = config::config_dir();
    if (dir) {
        list.push_back(entry("doctor-name-config", CheckStatus::Info, Text::plain((*dir / "config.toml").string())));
    } else {
        list.push_back(entry("doctor-name-config", CheckStatus::Fail, Text::plain(dir.error().message())));
    }

    if (dir) {
        const fs::path path = *dir / "credentials.toml";
        if (const auto mode = credentials_mode(path)) list.push_back(credentials_check(path.string(), *mode));
    }

    if (base) {
        auto credential = auth::credential(*base);
        std::optional<api::Secret> token;
        std::optional<api::CredentialSource> source;
        // A failed lookup does not stop here: the client is built without a token so readiness can
        // still be checked, and the failure is told under login further down.
        if (credential && *credential) {
            token.emplace(std::move((*credential)->token));
            source = (*credential)->source;
        }
        auto made = api::http_client(*base, std::move(token));
        if (!made) co_return std::unexpected(std::move(made.error()));
        // One client for both checks, shared with a check that outlives its timer.
        auto client = std::make_shared<api::ApiClient>(std::move(*made));
        client->timeout = CHECK_LIMIT;
        // With no wait budget a rate limit is reported rather than waited out, which would eat
        // into the check's limit.
        client->wait = std::chrono::seconds(0);
        client->on_wait = nullptr;
        client->source = source;

        const auto ready_cancel = cancel_flag();
        auto ready_task = ready_request(client, ready_cancel);
        auto ready = co_await within<Sent>(limit, clock, std::move(ready_task), ready_cancel);
        // Two layers: an empty optional is a time-out or a thrown failure, an error inside it is
        // what the request itself returned.
        if (!ready) {
            list.push_back(entry("doctor-name-api", CheckStatus::Fail, no_answer(limit)));
        } else if (!*ready) {
            list.push_back(entry("doctor-name-api", CheckStatus::Fail, error_detail(ready->error())));
        } else {
            list.push_back(entry("doctor-name-api", CheckStatus::Ok, Text::message("doctor-api-ready")));
        }

        // The login is judged whatever readiness said. A failed lookup and an absent credential
        // are told without a request, since there is no token to send.
        if (!credential) {
            list.push_back(entry("doctor-name-login", CheckStatus::Fail, error_detail(credential.error())));
        } else if (!*credential) {
            list.push_back(entry("doctor-name-login", CheckStatus::Fail, Text::message("doctor-login-none")));
        } else {
            const auto me_cancel = cancel_flag();
            auto me_task = account_request(client, me_cancel);
            auto me = co_await within<Account>(limit, clock, std::move(me_task), me_cancel);
            if (!me) {
                list.push_back(entry("doctor-name-login", CheckStatus::Fail, no_answer(limit)));
            } else if (!*me) {
                list.push_back(entry("doctor-name-login", CheckStatus::Fail, error_detail(me->error())));
            } else {
                list.push_back(login_ok((*me)->record, (*credential)->source));
            }
        }
    }

    // These two need no base URL, so they are reported even when it was refused.
    list.push_back(integrations());
    list.push_back(update_check(settings));
    co_return list;
}

std::string render_text(std::span<const DoctorCheck> list, bool rich, bool color) {
    std::string out;
    for (const DoctorCheck& check : list) {
        using K = term::TermColor::Kind;
        std::string_view mark;
        term::TextStyle style;
        switch (check.status) {
            case CheckStatus::Ok:
                // Plain marks are all four characters wide, blanks included, so the names after
                // them start in one column.
                mark = rich ? "\u2714" : "ok  ";
                style = term::foreground(K::green);
                break;
            case CheckStatus::Fail:
                mark = rich ? "\u2718" : "fail";
                style = term::foreground(K::red);
                break;
            case CheckStatus::Info:
                mark = rich ? "\u00b7" : "    ";
                style = term::TextStyle{}.adding(term::Modifier::dim);
                break;
        }
        if (!out.empty()) out += '\n';
        // Only the mark is painted; name and detail go through terminal_safe by themselves, so the
        // style's own sequences are not subject to it.
        if (color) {
            out += style.paint(mark);
        } else {
            out += mark;
        }
        out += ' ';
        // Details may quote the service (an error's message, the account's
        // email) or the environment (paths).
        out += platform::terminal_safe(render_text_to_string(check.name));
        out += ": ";
        out += platform::terminal_safe(render_text_to_string(check.detail));
    }
    return out;
}

// Keeps the list's order in an array. Name and detail are rendered texts, while status is one of
// three fixed words a script can test.
protocol::JsonValue render_json(std::span<const DoctorCheck> list) {
    protocol::JsonValue array = protocol::JsonValue::array();
    for (const DoctorCheck& check : list) {
        protocol::JsonValue object = protocol::JsonValue::object();
        object["name"] = render_text_to_string(check.name);
        object["status"] = check.status == CheckStatus::Ok ? "ok" : check.status == CheckStatus::Fail ? "fail" : "info";
        object["detail"] = render_text_to_string(check.detail);
        array.push_back(std::move(object));
    }
    return array;
}

asio::awaitable<std::expected<std::uint8_t, CliError>> run(const Settings& settings) {
    auto list = co_await checks(settings, CHECK_LIMIT);
    if (!list) co_return std::unexpected(std::move(list.error()));
    // The exit code is settled from the list before printing, so text and JSON give the same one.
    // A failed check is a value, not an error: the caller gets an error when checks or the
    // printing fails.
    const bool failed =
        std::any_of(list->begin(), list->end(), [](const DoctorCheck& c) { return c.status == CheckStatus::Fail; });
    const auto& style = settings.style;
    std::expected<void, CliError> printed;
    if (style.json) {
        printed = print_json(style.stdout_terminal, render_json(*list));
    } else {
        // Symbols need both rich pages and an appearance with Unicode; colour follows its own
        // setting.
        printed = print_line(render_text(
            *list, style.pages == Presentation::rich && ui::appearance::appearance().unicode, style.color_stdout));
    }
    if (!printed) co_return std::unexpected(std::move(printed.error()));
    co_return failed ? exit_code::failure : exit_code::success;
}

}  // namespace tessarin::commands::doctor
