/*
 * Runs an update check alongside a command and acts on its result afterwards. start_update_check
 * spawns the check as a task and returns a PendingUpdateCheck; finish_update_check gives it what
 * is left of a short wait, then installs the release or prints a notice. The two sides meet in one
 * shared state under a mutex. handle_too_old serves a command that failed with the too_old exit
 * code: it may update at once and then clears the pending check, so that finishing has nothing
 * left to do.
 */
#include "src/update_hooks.hpp"

#include <algorithm>
#include <array>
#include <mutex>
#include <string_view>

#include <asio/co_spawn.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "pavek/cache.hpp"
#include "pavek/install.hpp"
#include "protocol/error.hpp"
#include "src/base/output.hpp"
#include "src/base/runtime.hpp"
#include "l10n/render.hpp"
#include "src/updates/auto_update.hpp"
#include "src/updates/background.hpp"
#include "src/updates/http.hpp"
#include "src/updates/updater.hpp"

namespace tessarin {

/// Written by the check's task when it ends, read by the run.
struct UpdateCheckState {
    // Guards done and notice together: a reader that sees done as true also finds the final
    // notice, which may be empty.
    std::mutex mutex;
    bool done = false;
    std::optional<pavek::UpdateNotice> notice;
};

namespace {

// Counted from the start of the check, not from the end of the command, so a long command adds no
// wait.
constexpr auto kCheckWait = std::chrono::milliseconds(850);
constexpr auto kCheckPoll = std::chrono::milliseconds(5);

bool script_install(const pavek::UpdaterConfig& config) {
    return pavek::detect_install_method(config).may_update_itself();
}

/// The notice once it is there, polled until `deadline`; the state is asked
/// first, so a finished check counts however late.
asio::awaitable<std::optional<pavek::UpdateNotice>> wait_for_check(UpdateCheckState& state,
                                                                   platform::Clock::TimePoint deadline,
                                                                   platform::Clock& clock) {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    for (;;) {
        {
            // The lock ends with this block, before the timer is awaited; held across the wait, it
            // would keep the task from storing its result.
            std::lock_guard lock(state.mutex);
            if (state.done) co_return std::move(state.notice);
        }
        const auto now = clock.now();
        if (now >= deadline) co_return std::nullopt;
        // The last sleep is shortened to end at the deadline: with 2 ms left it lasts 2 ms, not 5.
        timer.expires_after(std::min<platform::Clock::Duration>(kCheckPoll, deadline - now));
        co_await timer.async_wait(asio::use_awaitable);
    }
}

}  // namespace

bool update_check_applies(const cli::Cli& cli) {
    if (!cli.command) return true;
    static constexpr std::array<std::string_view, 10> kWithout{
        "check", "functions", "methods", "guide", "setup", "update", "config", "completions", "doctor", "schema",
    };
    return std::find(kWithout.begin(), kWithout.end(), cli.command->name()) == kWithout.end();
}

std::optional<PendingUpdateCheck> start_update_check(const cli::Cli& cli, const Settings& settings) {
    if (!update_check_applies(cli)) return std::nullopt;
    auto config = updates::updater_config(settings);
    if (!config) return std::nullopt;
    const pavek::UpdateMode mode = updates::update_mode(settings);
    const bool terminal = platform::environment().is_terminal(platform::StdStream::err);
    // A notice needs a terminal on stderr to be seen, so without one only the automatic mode,
    // which can install by itself, goes on.
    if (mode == pavek::UpdateMode::Off || (mode != pavek::UpdateMode::Auto && !terminal)) return std::nullopt;
    Runtime* runtime = Runtime::current();
    if (runtime == nullptr) return std::nullopt;

    // Owned by both the task and the returned value, so a check that outlasts the run's wait still
    // has a state to write to.
    auto state = std::make_shared<UpdateCheckState>();
    const auto started = platform::real_clock().now();
    // Its transfers run on a thread of their own: the command's never wait
    // behind them, nor they behind the command's.
    pavek::UpdaterConfig check_config = *config;
    check_config.http = updates::updater_http(std::chrono::seconds(30), updates::HttpLane::background);
    // The handler at the end drops an exception from the check. done then stays false, and the run
    // waits until its deadline and goes on without a notice.
    asio::co_spawn(
        runtime->executor(),
        [state, config = std::move(check_config), mode, started]() -> asio::awaitable<void> {
            updates::CheckSeams seams;
            seams.started = started;
            auto notice = co_await updates::background_check(config, mode, std::move(seams));
            std::lock_guard lock(state->mutex);
            state->notice = std::move(notice);
            state->done = true;
        },
        [](const std::exception_ptr&) {});
    return PendingUpdateCheck{state, started, mode, terminal, std::move(*config)};
}

asio::awaitable<CliError> handle_too_old(CliError error, const Settings& settings,
                                         std::optional<PendingUpdateCheck>& pending) {
    if (error.exit_code != exit_code::too_old) co_return error;
    auto config = updates::updater_config(settings);
    if (!config) co_return error;
    // Stays empty when the error has no details or min_cli is not a string; the hint then gives
    // only the upgrade command.
    std::optional<std::string> minimum;
    if (const auto& details = error.api().details) {
        if (const auto found = details->member("min_cli"); found && found->is_string())
            minimum = found->get<std::string>();
    }
    const auto method = pavek::detect_install_method(*config);
    const std::string command = config->upgrade_command(method);
    if (updates::update_mode(settings) == pavek::UpdateMode::Auto && method.may_update_itself()) {
        if (auto updated = co_await updates::auto_update(*config)) {
            // The update is done, so finish_update_check must not install or announce it a second
            // time.
            pending.reset();
            co_return std::move(error).with_hint(Text::message("errors-updated-run-again")
                                                     .arg("from", updated->first.to_string())
                                                     .arg("to", updated->second.to_string()));
        }
    }
    if (minimum)
        co_return std::move(error).with_hint(
            Text::message("errors-too-old-minimum").arg("minimum", *minimum).arg("command", command));
    co_return std::move(error).with_hint(Text::message("errors-too-old").arg("command", command));
}

asio::awaitable<void> finish_update_check(std::optional<PendingUpdateCheck> pending, const Settings& settings,
                                          platform::Clock& clock) {
    if (!pending) co_return;
    const auto now = clock.now();
    const auto had = now - pending->started;
    // A start in the future (a clock gone wrong) waits the whole time.
    const platform::Clock::Duration remaining = had < platform::Clock::Duration::zero()
                                                    ? platform::Clock::Duration(kCheckWait)
                                                : had >= kCheckWait ? platform::Clock::Duration::zero()
                                                                    : platform::Clock::Duration(kCheckWait) - had;
    // When 300 ms of the 850 have passed, at most 550 remain; after 2 seconds none do, yet the
    // state is still asked once.
    auto notice = co_await wait_for_check(*pending->state, now + remaining, clock);
    if (!notice) co_return;
    // When this install may not replace itself, the automatic mode falls through to the notice
    // below. When it may, the function ends here with no notice, whether or not an update came of
    // it.
    if (pending->mode == pavek::UpdateMode::Auto && script_install(pending->config)) {
        // A release that failed to install today is not fetched again.
        if (pavek::refused_within_a_day(pending->config, notice->latest, platform::unix_seconds())) co_return;
        if (auto updated = co_await updates::auto_update(pending->config))
            print_err_line(render_text_to_string(Text::message("update-auto-updated")
                                                     .arg("from", updated->first.to_string())
                                                     .arg("to", updated->second.to_string())));
        co_return;
    }
    if (!pending->stderr_terminal || settings.global.quiet) co_return;
    if (!pavek::should_notify(pending->config, *notice, platform::unix_seconds(), updates::updater_debug)) co_return;
    print_err_line(render_text_to_string(
        (notice->required ? Text::message("update-notice-forced") : Text::message("update-notice"))
            .arg("current", notice->current.to_string())
            .arg("latest", notice->latest.to_string())
            .arg("command", notice->command)));
}

}  // namespace tessarin
