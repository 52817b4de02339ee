// The actions the run loop performs for the handlers: sending a query or an
// ask (or showing a saved answer), the usage figures, copying, stopping a
// wait, saving a setting, quitting.
#include <algorithm>

#include "platform/secret_mask.hpp"
#include "platform/terminal_safe.hpp"
#include "platform/utf8_text.hpp"
#include "protocol/error.hpp"
#include "protocol/safe_copy.hpp"
#include "src/config/dirs.hpp"
#include "src/config/edit.hpp"
#include "src/config/setting_table.hpp"
#include "l10n/render.hpp"
#include "src/tui/run_loop.hpp"
#include "src/ui/markdown_answer.hpp"

namespace tessarin::tui {

namespace {

using ui::appearance::AutoSwitch;
using ui::appearance::ClipboardMode;
using ui::appearance::Theme;

// Counted from the clock's time when notify runs, so a notice set at 100 s ends at 103 s.
constexpr std::chrono::seconds ACTION_NOTICE_LIFE{3};
constexpr std::uint64_t SECONDS_PER_DAY = 86400;

// For messages without arguments; a message with arguments has to build its Text itself, as the
// failed lambda in copy does.
std::string rendered(l10n::StaticStr id) { return render_text_to_string(Text::message(id)); }

// The result text of one engine query of an ask: its answer's, its failure's
// message, or nothing while no answer has come.
std::string ask_query_result(const ask::AskQuery& query) {
    if (const auto* answered = std::get_if<ask::AskQueryResult::Answered>(&query.result.value)) {
        const auto& result = answered->response.result;
        if (result && result->input) return *result->input;
        if (result && result->tex) return *result->tex;
        return {};
    }
    if (const auto* failed = std::get_if<ask::AskQueryResult::Failed>(&query.result.value))
        return failed->error.message;
    return {};
}

// The answer text comes first, then a blank line and a bullet for each query in the order of the
// outcome. A query still pending gives an empty result, so its bullet ends in an empty pair of
// backticks. Cleaning is done piece by piece, because the queries and error messages come from
// other fields than the text.
std::string copy_all_of_ask(const ask::AskOutcome& outcome) {
    std::string text = platform::terminal_safe(platform::trim_white_space(outcome.text));
    for (const ask::AskQuery& query : outcome.queries) {
        text += "\n\n- `" + platform::terminal_safe(query.query) + "` \u2192 `" +
                platform::terminal_safe(ask_query_result(query)) + "`";
    }
    return text;
}

// Works on a copy because make_terminal_safe edits its argument in place, and the entry's own
// response has to stay as it was received. The parts are switched on whatever tab is showing,
// while steps_requested, alternatives_requested, why and detail follow the options the entry was
// made with.
std::string copy_all_of_answer(const HistoryEntry& entry, const protocol::QueryResponse& response) {
    protocol::QueryResponse safe = response;
    protocol::make_terminal_safe(safe);
    assist::RenderOptions options;
    options.query = entry.query;
    options.result = options.tex = options.cost = options.status = true;
    options.methods = options.check = options.notes = options.steps = true;
    options.errors = true;
    options.steps_requested = entry.options.steps;
    options.alternatives_requested = entry.options.alternatives_on;
    options.why = entry.options.why;
    options.detail = entry.options.detail;
    return ui::markdown_answer(safe, options);
}

}  // namespace

// Replaces a notice that is still showing; there is no queue, so the last call within a step is
// the one seen.
void RunLoop::notify(std::string text, bool ok) {
    app_.notice = Notice{std::move(text), clock_.now() + ACTION_NOTICE_LIFE, ok};
}

// Takes the action by value so that its strings can be moved into the handlers. None and Suspend
// match no branch here and change nothing, and Quit merely sets a flag on the step for the caller
// to act on.
void RunLoop::perform(Action action, Step& step) {
    std::visit(
        [&](auto& a) {
            using A = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<A, Action::Ask>) {
                ask(std::move(a.question));
            } else if constexpr (std::is_same_v<A, Action::Query>) {
                query(std::move(a.query), a.again);
            } else if constexpr (std::is_same_v<A, Action::ShowUsage>) {
                if (services_.start_usage) services_.start_usage();
            } else if constexpr (std::is_same_v<A, Action::Copy>) {
                copy(a.all);
            } else if constexpr (std::is_same_v<A, Action::StopWaiting>) {
                stop_waiting();
            } else if constexpr (std::is_same_v<A, Action::SaveSetting>) {
                save_setting(a.key, a.value);
            } else if constexpr (std::is_same_v<A, Action::Quit>) {
                step.quit = true;
            }
        },
        action.value);
}

// Checks the question first, then records the entry, then starts the task. The entry exists before
// a reply can arrive, which is why stop_waiting can finish an ask in place instead of adding a new
// entry.
void RunLoop::ask(std::string question) {
    const cli::QueryFlags flags = app_.request_flags(services_.flags);
    if (!services_.check_question || !services_.start_ask) return;
    auto request = services_.check_question(question, flags);
    // A refusal returns before waiting and running_ are touched, so a task already being waited
    // for keeps its state.
    if (!request) {
        // A refused question stays an ask, with the kind, mode and tabs of one.
        HistoryEntry failed =
            HistoryEntry::failed(std::move(question), request.error(), app_.query_options(), unix_now());
        failed.ask = true;
        app_.insert_entry(std::move(failed));
        app_.line_from_entry = false;
        return;
    }
    app_.waiting = true;
    HistoryEntry entry;
    entry.query = question;
    entry.ask = true;
    // An empty outcome and not a null one, so that the tabs and the copy code have an object to
    // read from the first redraw on.
    entry.outcome.value = EntryOutcome::Ask{std::make_unique<ask::AskOutcome>()};
    entry.at = unix_now();
    entry.options = app_.query_options();
    app_.record_entry(std::move(entry));
    // The question is copied here because the next statement moves it away. The id is incremented
    // before use, so this task's number differs from that of the task before it, and stop_waiting
    // can name the right one.
    running_ = RunningTask{++last_task_, question, true};
    services_.start_ask(running_->id, std::move(question), std::move(*request));
}

// The steps run from cheap to costly: check the text, build the request, look for a saved answer,
// and start a task only when none of these has settled the matter. Unlike ask, it records no entry
// when it starts the task.
void RunLoop::query(std::string text, bool again) {
    const cli::QueryFlags flags = app_.request_flags(services_.flags);
    if (!services_.build_request || !services_.start_query) return;
    if (services_.check_query) {
        if (auto checked = services_.check_query(text, flags.allow_unknown); !checked) {
            app_.insert_entry(HistoryEntry::failed(std::move(text), checked.error(), app_.query_options(), unix_now()));
            app_.line_from_entry = false;
            return;
        }
    }
    protocol::QueryRequest request = services_.build_request(text, flags);
    // Asking again skips the lookup entirely, so even a fresh saved answer is passed over. Without
    // a directory for answers there is nothing to look up.
    if (!again && app_.store.cache && app_.store.answers_dir) {
        const std::string key = store::answer_key(app_.store.api_base, request);
        // The key alone is not enough: the stored request must also equal the new one, or an
        // answer filed under the same key for another request would be shown as this one's.
        if (auto saved = store::load_answer(app_.store, key); saved && saved->request == request) {
            const std::uint64_t now = unix_now();
            // Both times are unsigned, so an answer stamped later than now, as after the clock was
            // set back, would wrap to a huge age. It counts as age 0 instead.
            const std::uint64_t age = saved->at > now ? 0 : now - saved->at;
            // The limit is inclusive: with cache_days at 1 an answer 86400 s old is still used and
            // one 86401 s old is fetched again. The days are widened to 64 bits before multiplying
            // so that the product is not cut short.
            if (age <= std::uint64_t{app_.store.cache_days} * SECONDS_PER_DAY) {
                HistoryEntry entry;
                entry.query = std::move(text);
                entry.key = key;
                entry.outcome.value =
                    EntryOutcome::Answer{std::make_unique<protocol::QueryResponse>(std::move(saved->response))};
                // Keeps the time the answer was saved and not the present time, since the Details
                // tab works out the age it shows from this field.
                entry.at = saved->at;
                entry.options = app_.query_options();
                entry.from_saved = true;
                app_.record_entry(std::move(entry));
                notify(rendered("tui-from-saved"), true);
                return;
            }
        }
    }
    app_.waiting = true;
    // The text is kept in the running task because no entry holds it yet; stop_waiting needs it to
    // build the failed one.
    running_ = RunningTask{++last_task_, text, false};
    services_.start_query(running_->id, std::move(text), app_.query_options(), std::move(request));
}

// Does no more than clear the waiting flag when no task is running, so calling it twice is
// harmless.
void RunLoop::stop_waiting() {
    if (running_) {
        const RunningTask task = std::move(*running_);
        // The task is moved out and running_ emptied before the service is told to stop, so
        // anything that looks at running_ during that call finds no task.
        running_.reset();
        if (services_.stop) services_.stop(task.id);
        const CliError error =
            CliError::make(exit_code::failure, protocol::ErrorCode::internal, Text::message("tui-stopped"))
                .with_hint(Text::message("tui-stopped-hint"));
        // An ask already has its entry from the start and is finished there. A query has none, so
        // the stop is recorded as a new failed entry.
        if (task.ask) {
            mask_ask_text(task.text);
            app_.finish_ask(task.text, error);
        } else {
            app_.record_entry(HistoryEntry::failed(task.text, error, app_.query_options(), unix_now()));
        }
    }
    app_.waiting = false;
}

// Picks the text first, masks the credential in it, and then chooses the way to the clipboard.
// Every path that returns leaves a notice, whether the copy worked or not.
void RunLoop::copy(bool all) {
    if (!app_.shown || *app_.shown >= app_.entries.size()) return notify(rendered("tui-copy-nothing"), false);
    const HistoryEntry& entry = app_.entries[*app_.shown];
    std::optional<std::string> text;
    const auto* answer = std::get_if<EntryOutcome::Answer>(&entry.outcome.value);
    const auto* running = std::get_if<EntryOutcome::Ask>(&entry.outcome.value);
    if (all && answer && answer->response) {
        text = copy_all_of_answer(entry, *answer->response);
    } else if (all && running && running->outcome) {
        text = copy_all_of_ask(*running->outcome);
    } else if (services_.copy_text) {
        // Reached for a single tab, and also for a whole copy of a failed or stored entry, which
        // has no Markdown form here. Those get their Result tab.
        text = services_.copy_text(entry, all ? AnswerTab::Result : app_.tab);
    }
    if (!text || text->empty()) return notify(rendered("tui-copy-nothing"), false);
    // A running ask's text may end in the first part of the credential.
    if (!app_.secret.empty()) text = platform::mask_secret_at_cut(*text, app_.secret);

    const auto failed = [&](const std::string& error) {
        notify(render_text_to_string(Text::message("tui-copy-failed").arg("error", error)), false);
    };
    // Both ways return their error instead of showing it, so that the automatic mode can try the
    // other one before the user hears of a failure.
    const auto by_terminal = [&]() -> std::expected<void, std::string> {
        if (!services_.copy_via_terminal) return std::unexpected(rendered("tui-copy-no-program"));
        return services_.copy_via_terminal(*text);
    };
    const auto by_program = [&]() -> std::expected<void, std::string> {
        if (!services_.copy_via_program) return std::unexpected(rendered("tui-copy-no-program"));
        return services_.copy_via_program(*text);
    };
    const ClipboardMode mode = ui::appearance::appearance().settings.clipboard;
    switch (mode) {
        case ClipboardMode::off:
            return notify(rendered("tui-copy-off"), false);
        case ClipboardMode::system: {
            auto done = by_program();
            return done ? notify(rendered("tui-copied"), true) : failed(done.error());
        }
        case ClipboardMode::terminal: {
            auto done = by_terminal();
            return done ? notify(rendered("tui-copied-terminal"), true) : failed(done.error());
        }
        case ClipboardMode::automatic:
            break;
    }
    // In an SSH session a clipboard program would act on the remote machine, while the terminal's
    // own clipboard is the one at the user's side. One non-empty variable of the three is enough.
    const bool ssh =
        env_->get_non_empty("SSH_CONNECTION") || env_->get_non_empty("SSH_TTY") || env_->get_non_empty("SSH_CLIENT");
    if (ssh) {
        if (by_terminal()) return notify(rendered("tui-copied-terminal"), true);
        auto done = by_program();
        return done ? notify(rendered("tui-copied"), true) : failed(done.error());
    }
    // Locally the order is reversed: the program first, the terminal as fallback. The first error
    // is dropped and the notice carries the second one.
    if (by_program()) return notify(rendered("tui-copied"), true);
    auto done = by_terminal();
    return done ? notify(rendered("tui-copied-terminal"), true) : failed(done.error());
}

// Writes the file first and changes the running screen only if that worked, so the two do not
// drift apart on a failed save. The lambda, called at once, gathers the ways to fail into one
// result.
void RunLoop::save_setting(std::string_view key_text, const std::string& value) {
    const auto saved = [&]() -> std::expected<void, CliError> {
        auto key = config::parse_key(key_text);
        if (!key) return std::unexpected(std::move(key.error()));
        // Runs before the directory is found and the lock taken, so a bad value never reaches the
        // file.
        if (auto valid = config::validate_value(*key, value); !valid) return valid;
        auto dir = config::config_dir(*env_);
        if (!dir) return std::unexpected(std::move(dir.error()));
        const std::string_view spelled = (*key)->key;
        platform::FileLockOptions lock_options;
        lock_options.clock = services_.lock_clock;
        return config::edit_file_locked(
            *dir / "config.toml",
            [&](platform::TomlDocument& doc) -> std::expected<bool, CliError> {
                if (auto done = config::set_key(doc, spelled, value); !done)
                    return std::unexpected(std::move(done.error()));
                return true;
            },
            lock_options, *env_);
    }();
    if (!saved) {
        notify(saved.error().shown_message(), false);
    } else {
        const auto& look = ui::appearance::appearance();
        ui::appearance::UiSettings settings = look.settings;
        // Works on a copy of the settings. When the key is not taken as a setting of the
        // appearance, that copy is dropped and the look stays as it is.
        if (ui::appearance::set_ui_setting(settings, key_text, value)) {
            // The file gets the value; the screen stays without colour when asked to.
            if (services_.no_color || env_->get_non_empty("NO_COLOR")) settings.theme = Theme::mono;
            ui::appearance::replace(ui::appearance::detect(settings, *env_));
        }
        // Fetched again because replace may have run since look was taken.
        const auto& now = ui::appearance::appearance();
        // Three settings become an optional bool: automatic leaves it empty, on gives true, and
        // the remaining one gives false.
        app_.panel = now.settings.sidebar == AutoSwitch::automatic
                         ? std::nullopt
                         : std::optional<bool>(now.settings.sidebar == AutoSwitch::on);
        // The store takes the new settings before the figures are counted, so that stats sees the
        // store as now configured.
        app_.store.apply(now.settings);
        app_.stats = store::stats(app_.store);
        notify(render_text_to_string(Text::message("tui-saved-setting").arg("key", key_text)), true);
    }
    // Compared with the state last set, so the terminal is told only of a change and not after
    // each saved setting.
    const bool mouse = ui::appearance::appearance().settings.mouse;
    if (mouse != mouse_capture_) {
        mouse_capture_ = mouse;
        if (services_.set_mouse_capture) services_.set_mouse_capture(mouse);
    }
}

}  // namespace tessarin::tui
