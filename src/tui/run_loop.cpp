/*
 * Turns messages into changes of the `App`, into work handed to the services, and into frames.
 * `run` takes a message from the channel and gives it to `handle`, which routes it by type; keys
 * and mouse events yield an `Action` that `perform` carries out. A query or ask gets a fresh id in
 * `running_` before its service starts, and its later messages count only while that id and kind
 * still match. Ending or stopping a task clears `running_` and `waiting` together, then records
 * the outcome in the history list.
 */
#include "src/tui/run_loop.hpp"

#include <algorithm>
#include <utility>

#include "l10n/render.hpp"
#include "platform/secret_mask.hpp"
#include "platform/terminal_safe.hpp"
#include "platform/utf8_text.hpp"
#include "protocol/error.hpp"
#include "protocol/safe_copy.hpp"
#include "src/checker/syntax_report.hpp"
#include "src/tui/copy_policy.hpp"
#include "src/tui/producers.hpp"
#include "src/ui/canvas.hpp"
#include "src/ui/markdown_answer.hpp"
#include "src/ui/notices.hpp"
#include "src/ui/usage.hpp"

namespace tessarin::tui {

namespace {

using term::KeyCode;

// Expiry is looked at when a tick arrives, so a notice leaves with the first tick at or after
// three seconds, not at that exact moment.
constexpr std::chrono::seconds NOTICE_LIFE{3};

bool is_wheel(const term::MouseEvent& mouse) {
    return mouse.kind == term::MouseKind::wheel_up || mouse.kind == term::MouseKind::wheel_down;
}

// The pointer leads into `message` itself: `run` adds turns through it and then handles the
// changed message. It must not be used once the message has been moved from.
event::Mouse* wheel_of(AppEvent& message) {
    auto* mouse = std::get_if<event::Mouse>(&message);
    return mouse && is_wheel(mouse->mouse) ? mouse : nullptr;
}

// More turns than any screen scrolls by: a merge stops there.
constexpr std::uint32_t MAX_TURNS = 1u << 16;

// A character typed into the line: what it does depends on the line alone,
// not on what the screen shows, so a burst of them can wait for one frame.
bool is_typed(const AppEvent& message, const App& app) {
    // This has to be asked before the message is handled, since handling it moves the message away
    // and may change the focus or the overlay.
    const auto* typed = std::get_if<event::Key>(&message);
    if (!typed || app.pages.overlay || app.focus != Focus::Line) return false;
    const term::KeyEvent& key = typed->key;
    // Shift is not ruled out, so a capital letter still counts as typed, while Control or Alt with
    // a character does not.
    return key.code == KeyCode::character && key.kind != term::KeyKind::release &&
           !term::has(key.modifiers, term::KeyModifier::control) && !term::has(key.modifiers, term::KeyModifier::alt);
}

// What the newest ask of `question` in the list has come to; null without one.
ask::AskOutcome* newest_ask(std::vector<HistoryEntry>& entries, std::string_view question) {
    // The same question can stand in the list several times, so the walk goes from the back and
    // the latest one wins. An entry marked as an ask but holding another kind of outcome is passed
    // over.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        auto* asked = std::get_if<EntryOutcome::Ask>(&it->outcome.value);
        if (it->ask && it->query == question && asked && asked->outcome) return asked->outcome.get();
    }
    return nullptr;
}

// The parts of an ask's event that are kept as they come, with the credential
// masked. The answer text grows by pieces that may split it: it is masked as
// it is shown, and whole once the ask ends.
void mask_ask_event(protocol::AskEvent& event, std::string_view secret) {
    using E = protocol::AskEvent;
    if (auto* query = std::get_if<E::Query>(&event.value)) query->query = platform::mask_secret(query->query, secret);
    if (auto* answer = std::get_if<E::Answer>(&event.value)) protocol::make_terminal_safe(answer->response, secret);
    if (auto* failed = std::get_if<E::QueryFailed>(&event.value)) protocol::mask_secret_texts(failed->error, secret);
    if (auto* error = std::get_if<E::Error>(&event.value)) protocol::mask_secret_texts(error->error, secret);
}

}  // namespace

// A branch that leaves `step` alone gets its defaults: a frame is drawn and the loop goes on. That
// holds for a late result dropped by `from_running` too; ask events and ticks are the ones that
// turn the frame off.
RunLoop::Step RunLoop::handle(AppEvent message) {
    Step step;
    std::visit(
        [&](auto& m) {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, event::Key>) {
                perform(app_.key(m.key), step);
            } else if constexpr (std::is_same_v<M, event::Mouse>) {
                perform(app_.mouse(m.mouse, static_cast<int>(m.turns), clock_.now()), step);
            } else if constexpr (std::is_same_v<M, event::Paste>) {
                app_.paste(m.text);
            } else if constexpr (std::is_same_v<M, event::Account>) {
                // Without account data the plan and caller already shown stay as they are.
                if (!m.me) return;
                app_.plan = std::string(protocol::Enum<protocol::PlanId>::name(m.me->plan));
                app_.caller = m.me->caller;
            } else if constexpr (std::is_same_v<M, event::Usage>) {
                usage(m);
            } else if constexpr (std::is_same_v<M, event::QueryDone>) {
                // The second argument is the kind of task expected: false for a query, true for an
                // ask.
                if (from_running(m.task, false)) query_done(m);
            } else if constexpr (std::is_same_v<M, event::AskEvent>) {
                // The ticks draw a running ask: a stream of many small pieces
                // must not cost a frame each.
                step.frame = false;
                if (from_running(m.task, true)) ask_event(m);
            } else if constexpr (std::is_same_v<M, event::AskDone>) {
                if (from_running(m.task, true)) ask_done(m);
            } else if constexpr (std::is_same_v<M, event::Tick>) {
                ++ticks_;
                // Removing an expired notice keeps the default frame, which is what takes it off
                // the screen. Any other tick draws only during a wait, so an idle workbench is not
                // redrawn.
                if (app_.notice && clock_.now() >= app_.notice->expires) {
                    app_.notice.reset();
                } else {
                    step.frame = app_.waiting;
                }
            } else if constexpr (std::is_same_v<M, event::InputFailed>) {
                // Both fields are set, and `run` looks at the error first, so the loop ends with
                // the error and not as a plain quit.
                step.quit = true;
                step.error = CliError::internal(Text::message("errors-stdin").arg("error", m.error));
            }
        },
        message);
    return step;
}

// Returns an empty success on a quit or a closed channel, and the error itself when drawing or the
// input fails.
std::expected<void, CliError> RunLoop::run(EventChannel::Receiver& receiver, const DrawFrame& draw) {
    auto last_frame = clock_.now();
    const auto frame = [&] {
        // Checks put off while characters were typed are caught up here, so the frame shows a line
        // that has been checked.
        app_.input.settle_line();
        // The time is taken before drawing, so the time the drawing takes counts towards the next
        // period.
        last_frame = clock_.now();
        return draw(app_, ticks_);
    };
    if (auto drawn = frame(); !drawn) return drawn;
    // A frame waits until nothing more is queued, or a tick's time has
    // passed: a burst of keys, presses, pasted pieces or wheel turns, or of
    // the pieces an ask streams, costs a frame or a few, not one a message,
    // and the input behind it is not kept waiting. A press is looked up among
    // the regions of the frame on the screen, the one the person aimed at.
    // Characters typed into the line are also checked once for the lot, and
    // wheel turns that come one after another are merged into one scroll.
    bool pending = false;
    // Holds the message that ended a merge of wheel turns. It is already out of the channel, so it
    // must be handled before anything else is received, or it would be lost or come out of order.
    std::optional<AppEvent> held;
    while (true) {
        std::optional<AppEvent> message = std::exchange(held, std::nullopt);
        // With a frame owed the receive must not block, or the screen would stay stale until the
        // next input. With none owed it blocks, so the loop sleeps while idle.
        if (!message) message = pending ? receiver.try_receive() : receiver.receive();
        if (!message) {
            // No message means one of two things. If a frame was owed, the queue is empty for now
            // and the frame is drawn; if not, the blocking receive has found the channel closed,
            // and the loop ends.
            app_.input.settle_line();
            if (!pending) return {};
            pending = false;
            if (auto drawn = frame(); !drawn) return drawn;
            continue;
        }
        // Three wheel-up messages over one cell followed by a key become one message with the
        // turns summed, and the key waits in `held`. When the queue runs dry instead, `held` stays
        // empty.
        if (event::Mouse* wheel = wheel_of(*message)) {
            while ((held = receiver.try_receive()) && merge_wheel(*wheel, *held)) held.reset();
        }
        const bool typed = is_typed(*message, app_);
        // Any other message may act on the line, Enter for instance, so the checks put off for
        // earlier characters have to be done first.
        if (!typed) app_.input.settle_line();
        // The flag covers this one `handle` call and is lowered right after it, so later changes
        // to the line are checked at once.
        app_.input.check_deferred = typed;
        Step step = handle(std::move(*message));
        app_.input.check_deferred = false;
        // The error goes before the quit flag, because failed input sets both and the other order
        // would report success.
        if (step.error) return std::unexpected(std::move(*step.error));
        if (step.quit) return {};
        // The flag is raised but not lowered here: a message that wants no frame must not cancel
        // the one an earlier message asked for.
        if (step.frame) pending = true;
        // Under a steady stream of messages the queue may never be found empty, so an owed frame
        // is drawn once a tick's time has passed since the last one.
        if (pending && clock_.now() - last_frame >= TICK_PERIOD) {
            pending = false;
            if (auto drawn = frame(); !drawn) return drawn;
        }
    }
}

bool merge_wheel(event::Mouse& wheel, const AppEvent& next) {
    const auto* more = std::get_if<event::Mouse>(&next);
    // Direction, cell and modifiers must agree, since each may change what is scrolled. The limit
    // is compared by subtraction, so no sum is formed before it is known to fit: from 65530 turns,
    // 6 more are merged and 7 are refused, which leaves them a scroll of their own.
    if (!more || !is_wheel(wheel.mouse) || more->mouse.kind != wheel.mouse.kind ||
        more->mouse.column != wheel.mouse.column || more->mouse.row != wheel.mouse.row ||
        more->mouse.modifiers != wheel.mouse.modifiers || more->turns > MAX_TURNS - wheel.turns)
        return false;
    wheel.turns += more->turns;
    return true;
}

std::uint16_t usage_page_width(std::optional<std::uint16_t> columns) {
    if (!columns) return 75;
    // 120 columns give min(118, 78) - 3 = 75, the same as an unknown size; 60 give 55. With 4
    // columns the result is -1, so the sum is done in `int` and raised to 0 before it is narrowed
    // to an unsigned type.
    const int width = std::min(int{*columns} - 2, 78) - 3;
    return static_cast<std::uint16_t>(std::max(width, 0));
}

// A message without a result leaves the page as it was, an error replaces the page by a single
// line, and figures replace it by the full report.
void RunLoop::usage(event::Usage& usage) {
    if (!usage.result) return;
    if (!*usage.result) {
        const auto& look = ui::appearance::appearance();
        term::TextStyle style;
        if (look.color_mode != ui::appearance::ColorMode::none) style.fg = look.palette[ui::appearance::Role::error];
        app_.pages.usage_lines = {
            term::TextLine{{term::TextRun{usage.result->error().shown_message(), style}}, {}, {}}};
        return;
    }
    // A caller that comes with the figures replaces the known one; its absence does not erase it.
    if (usage.caller) app_.caller = usage.caller;
    const auto& look = ui::appearance::appearance();
    // The width is asked for at each report, so a terminal resized since the last one is taken
    // into account.
    const std::uint16_t width = usage_page_width(columns_ ? columns_() : std::nullopt);
    const ui::usage::UsageReportInput input{**usage.result, ui::usage::utc_date(static_cast<std::int64_t>(unix_now())),
                                            nullptr};
    std::vector<term::TextLine> lines = ui::usage::render_usage_report(input, width, look.unicode);
    const auto blank = [](const term::TextLine& line) {
        return std::all_of(line.runs.begin(), line.runs.end(),
                           [](const term::TextRun& run) { return run.text.empty(); });
    };
    // A line with no runs counts as blank as well, because `all_of` is true for an empty range.
    // Just the first line is dropped, and blank lines further down stay.
    if (!lines.empty() && blank(lines.front())) lines.erase(lines.begin());
    if (usage.caller) {
        const term::TextStyle muted = ui::canvas::label_style(look);
        for (std::string& line : ui::usage::render_caller_lines(*usage.caller))
            lines.push_back(term::TextLine{{term::TextRun{std::move(line), muted}}, {}, {}});
    }
    app_.pages.usage_lines = std::move(lines);
}

// Streamed pieces may each hold a part of the credential that no mask of a single piece can find,
// so the joined text is masked once the ask has ended or been stopped. The callers do this before
// they finish or persist the entry.
void RunLoop::mask_ask_text(std::string_view question) {
    if (app_.secret.empty()) return;
    if (ask::AskOutcome* outcome = newest_ask(app_.list.entries, question))
        outcome->text = platform::mask_secret(outcome->text, app_.secret);
}

// After task 4 is stopped `running_` is empty, and its late messages are dropped; once task 5 runs
// they are dropped still, as the ids differ.
bool RunLoop::from_running(std::uint64_t task, bool ask) const {
    return running_ && running_->id == task && running_->ask == ask;
}

void RunLoop::ask_event(event::AskEvent& m) {
    if (!m.event) return;
    for (auto it = app_.list.entries.rbegin(); it != app_.list.entries.rend(); ++it) {
        auto* running = std::get_if<EntryOutcome::Ask>(&it->outcome.value);
        // Unlike `newest_ask`, this search skips finished outcomes, so a piece of the stream is
        // added to the newest ask of the question that is still open. With none open the event is
        // dropped.
        if (!it->ask || it->query != m.question || !running || !running->outcome || running->outcome->finished)
            continue;
        // `usage` points into the event, so the notice must be read before the event is moved into
        // the outcome below.
        const protocol::AskUsage* usage = nullptr;
        if (const auto* done = std::get_if<protocol::AskEvent::Done>(&m.event->value)) usage = &done->usage;
        if (const auto* failed = std::get_if<protocol::AskEvent::Error>(&m.event->value))
            usage = failed->usage ? &*failed->usage : nullptr;
        if (usage && usage->notice) it->notice = ui::usage_notice_text(*usage->notice, app_.secret);
        // Masking comes before applying, because `apply_ask_event` takes the event over and its
        // texts then belong to the outcome.
        mask_ask_event(*m.event, app_.secret);
        ask::apply_ask_event(*running->outcome, std::move(*m.event));
        break;
    }
}

void RunLoop::ask_done(event::AskDone& done) {
    app_.waiting = false;
    running_.reset();
    // The text has to be masked before either branch below, since the entry's history line is
    // written from there on.
    mask_ask_text(done.question);
    // Both levels must hold a value for the ask to count as failed; an empty inner one means that
    // the stream ended without an error of its own.
    if (done.error && *done.error) {
        app_.finish_ask(done.question, **done.error);
    } else {
        // Its final event ("done" or "error") has marked the ask finished
        // already; its history line is still to be written, now that the
        // stream has ended, and only then.
        if (ask::AskOutcome* outcome = newest_ask(app_.list.entries, done.question)) outcome->finished = false;
        app_.persist_entry(done.question);
    }
}

void RunLoop::query_done(event::QueryDone& done) {
    app_.waiting = false;
    running_.reset();
    // The wait is over even if no result came with the message, but then there is nothing to
    // record.
    if (!done.result) return;
    if (!*done.result) {
        // A syntax error of the service lists its findings under the message.
        const CliError error = checker::attach_check_report(done.query, std::move(done.result->error()));
        // `done.query` is given away here, so the check report above, which needs the text, has to
        // be made first.
        app_.record_entry(HistoryEntry::failed(std::move(done.query), error, done.options, unix_now()));
        return;
    }
    protocol::QueryResponse& response = **done.result;
    // Shown, listed and saved as the query command prints it.
    protocol::make_terminal_safe(response, app_.secret);
    HistoryEntry entry;
    entry.query = std::move(done.query);
    // The order matters: the response has been cleaned and masked above, so the saved file holds
    // no credential, and it is moved into the entry only below. An answer that is not saved leaves
    // the key empty.
    if (done.request) entry.key = store::save_answer(app_.store, *done.request, response, unix_now());
    if (response.usage.notice) entry.notice = ui::usage_notice_text(*response.usage.notice, app_.secret);
    entry.options = done.options;
    entry.at = unix_now();
    entry.outcome.value = EntryOutcome::Answer{std::make_unique<protocol::QueryResponse>(std::move(response))};
    app_.record_entry(std::move(entry));
}

// ---- keys -----------------------------------------------------------------------

// ---- actions: sending a query or an ask (or showing a saved answer), the
// usage figures, copying, stopping a wait, saving a setting, quitting

namespace {

constexpr std::uint64_t SECONDS_PER_DAY = 86400;

std::string rendered(l10n::StaticStr id) { return render_text_to_string(Text::message(id)); }

// The result text of one engine query of an ask: its answer's, its failure's
// message, or nothing while no answer has come.
std::string ask_query_result(const ask::AskQuery& query) {
    // An answer's `input` form is preferred to its `tex` form. An answer with neither gives an
    // empty text, as a query still waiting does.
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

// An outcome text "Four." with one query `2+2` answered by `4` becomes "Four.", an empty line,
// then a list item with both in backquotes and an arrow between them. A query without a result
// keeps its item, with nothing between the last backquotes.
std::string copy_all_of_ask(const ask::AskOutcome& outcome) {
    std::string text = platform::terminal_safe(platform::trim_white_space(outcome.text));
    for (const ask::AskQuery& query : outcome.queries) {
        text += "\n\n- `" + platform::terminal_safe(query.query) + "` \u2192 `" +
                platform::terminal_safe(ask_query_result(query)) + "`";
    }
    return text;
}

std::string copy_all_of_answer(const HistoryEntry& entry, const protocol::QueryResponse& response) {
    // Cleaning edits the response in place, so it is done on a copy and the history entry stays
    // untouched.
    protocol::QueryResponse safe = response;
    protocol::make_terminal_safe(safe);
    assist::RenderOptions options;
    options.query = entry.query;
    options.sections = {protocol::ShowPart::all};
    options.errors = true;
    // These come from the options stored with the entry, not from the current settings, so the
    // copy matches the request that was answered.
    options.steps_requested = entry.options.steps;
    options.alternatives_requested = entry.options.alternatives_on;
    options.why = entry.options.why;
    options.detail = entry.options.detail;
    return ui::markdown_answer(safe, options);
}

}  // namespace

// A new notice replaces the one on show and starts its own three seconds.
void RunLoop::notify(std::string text, bool ok) {
    app_.notice = Notice{std::move(text), clock_.now() + NOTICE_LIFE, ok};
}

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
            } else if constexpr (std::is_same_v<A, Action::Suspend>) {
                if (services_.suspend) services_.suspend();
            } else if constexpr (std::is_same_v<A, Action::Quit>) {
                step.quit = true;
            }
        },
        action.value);
}

void RunLoop::ask(std::string question) {
    const cli::QueryFlags flags = app_.request_flags(services_.flags);
    // With either service unset the ask does nothing: no entry is made and no wait begins.
    if (!services_.check_question || !services_.start_ask) return;
    auto request = services_.check_question(question, flags);
    if (!request) {
        // A refused question stays an ask, with the kind, mode and tabs of one.
        HistoryEntry failed =
            HistoryEntry::failed(std::move(question), request.error(), app_.query_options(), unix_now());
        failed.ask = true;
        app_.insert_entry(std::move(failed));
        app_.input.line_from_entry = false;
        return;
    }
    app_.waiting = true;
    // The entry is recorded before the task starts, because `ask_event` looks for an unfinished
    // ask of this question and would drop the first pieces if it found none.
    HistoryEntry entry;
    entry.query = question;
    entry.ask = true;
    entry.outcome.value = EntryOutcome::Ask{std::make_unique<ask::AskOutcome>()};
    entry.at = unix_now();
    entry.options = app_.query_options();
    app_.record_entry(std::move(entry));
    // Ids count up from 1 and are not used twice by one loop. `running_` is set before the service
    // is called, so that even a message sent at once is recognised; replacing it also cuts off any
    // task still under way.
    running_ = RunningTask{++last_task_, question, true};
    services_.start_ask(running_->id, std::move(question), std::move(*request));
}

// `again` skips the saved answers and goes to the service. Otherwise a fresh enough saved answer
// is shown and no task is started.
void RunLoop::query(std::string text, bool again) {
    const cli::QueryFlags flags = app_.request_flags(services_.flags);
    if (!services_.build_request || !services_.start_query) return;
    if (services_.check_query) {
        if (auto checked = services_.check_query(text, flags.allow_unknown); !checked) {
            app_.insert_entry(HistoryEntry::failed(std::move(text), checked.error(), app_.query_options(), unix_now()));
            app_.input.line_from_entry = false;
            return;
        }
    }
    protocol::QueryRequest request = services_.build_request(text, flags);
    if (!again && app_.store.cache && app_.store.answers_dir) {
        const std::string key = store::answer_key(app_.store.api_base, request);
        // The key is a 64-bit hash, which two requests could share, so the stored request is
        // compared as a whole before its answer is used.
        if (auto saved = store::load_answer(app_.store, key); saved && saved->request == request) {
            const std::uint64_t now = unix_now();
            // An answer dated in the future, as after the clock was set back, counts as new; the
            // plain unsigned subtraction would wrap to a huge age.
            const std::uint64_t age = saved->at > now ? 0 : now - saved->at;
            // With `cache_days` at 7 an answer is used up to and including 604800 seconds of age.
            // The days are widened first so that the product is taken in 64 bits.
            if (age <= std::uint64_t{app_.store.cache_days} * SECONDS_PER_DAY) {
                HistoryEntry entry;
                entry.query = std::move(text);
                entry.key = key;
                entry.outcome.value =
                    EntryOutcome::Answer{std::make_unique<protocol::QueryResponse>(std::move(saved->response))};
                // The entry keeps the time the answer was saved, not the time it is shown again.
                entry.at = saved->at;
                entry.options = app_.query_options();
                entry.from_saved = true;
                app_.record_entry(std::move(entry));
                notify(rendered("tui-from-saved"), true);
                return;
            }
        }
    }
    // Reached when no saved answer fits or a new one was asked for. Its result is saved by
    // `query_done` under the same key if the request is the same, and so replaces the older file.
    app_.waiting = true;
    running_ = RunningTask{++last_task_, text, false};
    services_.start_query(running_->id, std::move(text), app_.query_options(), std::move(request));
}

void RunLoop::stop_waiting() {
    if (running_) {
        // The task is moved out and `running_` cleared before the service is told to stop, so
        // whatever the task still sends no longer matches. Its text is needed below to find or
        // make the history entry.
        const RunningTask task = std::move(*running_);
        running_.reset();
        if (services_.stop) services_.stop(task.id);
        const CliError error =
            CliError::make(exit_code::failure, protocol::ErrorCode::internal, Text::message("tui-stopped"))
                .with_hint(Text::message("tui-stopped-hint"));
        if (task.ask) {
            mask_ask_text(task.text);
            app_.finish_ask(task.text, error);
        } else {
            app_.record_entry(HistoryEntry::failed(task.text, error, app_.query_options(), unix_now()));
        }
    }
    // This stands outside the condition, so the waiting state ends even when no task is recorded.
    app_.waiting = false;
}

void RunLoop::copy(bool all) {
    // The shown index is checked against the list before it is used; an unset or outdated one
    // gives a notice and no copy.
    if (!app_.list.shown || *app_.list.shown >= app_.list.entries.size())
        return notify(rendered("tui-copy-nothing"), false);
    const HistoryEntry& entry = app_.list.entries[*app_.list.shown];
    std::optional<std::string> text;
    const auto* answer = std::get_if<EntryOutcome::Answer>(&entry.outcome.value);
    const auto* running = std::get_if<EntryOutcome::Ask>(&entry.outcome.value);
    // Copying everything has its own form for an answer and for an ask. Other entries, such as
    // failures, fall through to `copy_text` with the result tab, and a plain copy uses the open
    // tab.
    if (all && answer && answer->response) {
        text = copy_all_of_answer(entry, *answer->response);
    } else if (all && running && running->outcome) {
        text = copy_all_of_ask(*running->outcome);
    } else if (services_.copy_text) {
        text = services_.copy_text(entry, all ? AnswerTab::Result : app_.answer.tab);
    }
    if (!text || text->empty()) return notify(rendered("tui-copy-nothing"), false);
    // A running ask's text may end in the first part of the credential.
    if (!app_.secret.empty()) text = platform::mask_secret_at_cut(*text, app_.secret);

    // Both ways capture `text` by reference, so they send the masked text and must not outlive
    // this call. A missing service is reported as a failure of that way, which leaves the choice
    // of what follows to `copy_by_setting`.
    const CopyVia by_terminal = [&]() -> std::expected<void, std::string> {
        if (!services_.copy_via_terminal) return std::unexpected(rendered("tui-copy-no-program"));
        return services_.copy_via_terminal(*text);
    };
    const CopyVia by_program = [&]() -> std::expected<void, std::string> {
        if (!services_.copy_via_program) return std::unexpected(rendered("tui-copy-no-program"));
        return services_.copy_via_program(*text);
    };
    CopyNotice notice =
        copy_by_setting(ui::appearance::appearance().settings.clipboard, *env_, by_terminal, by_program);
    notify(std::move(notice.text), notice.ok);
}

void RunLoop::save_setting(std::string_view key, const std::string& value) {
    const settings::SaveContext context{*env_, services_.lock_clock, services_.no_color};
    settings::SaveOutcome outcome =
        settings::save_setting(key, value, context, app_.list.panel, app_.store, app_.stats);
    notify(std::move(outcome.notice), outcome.ok);
    // The setting in force after the save is compared with the current capture, whichever key was
    // saved, so the terminal is told only of a real change.
    const bool mouse = ui::appearance::appearance().settings.mouse;
    if (mouse != mouse_capture_) {
        mouse_capture_ = mouse;
        if (services_.set_mouse_capture) services_.set_mouse_capture(mouse);
    }
}

}  // namespace tessarin::tui
