#include "src/tui/run_loop.hpp"

#include <algorithm>

#include "platform/secret_mask.hpp"
#include "platform/utf8_text.hpp"
#include "l10n/render.hpp"
#include "protocol/safe_copy.hpp"
#include "src/checker/syntax_report.hpp"
#include "src/tui/producers.hpp"
#include "src/ui/canvas.hpp"
#include "src/ui/notices.hpp"
#include "src/ui/usage.hpp"
#include "term/width.hpp"

namespace tessarin::tui {

namespace {

using term::KeyCode;

constexpr std::size_t LAST_OPTION_ROW = 17;
constexpr std::size_t EFFORT_OPTION_ROW = 1;
constexpr std::chrono::seconds NOTICE_LIFE{3};

bool is_char(const term::KeyEvent& key, char32_t lower) {
    return key.code == KeyCode::character && (key.ch == lower || key.ch == lower - U'a' + U'A');
}

bool is_function(const term::KeyEvent& key, std::uint8_t n) {
    return key.code == KeyCode::function && key.function == n;
}

std::uint16_t clamp_scroll(int value, std::uint16_t max) {
    return static_cast<std::uint16_t>(std::clamp(value, 0, int{max}));
}

// Columns a character takes on the input line: none for controls, one below
// U+007F, its display width from U+00A0.
std::size_t line_columns(char32_t c) {
    if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return 0;
    if (c < 0x7F) return 1;
    return term::display_width(c);
}

// The byte offset of the character under `target` display columns.
std::size_t offset_at_column(std::string_view line, std::size_t target) {
    std::size_t pos = 0;
    std::size_t columns = 0;
    while (pos < line.size()) {
        std::size_t next = pos;
        const char32_t c = platform::decode_utf8_lossy(line, next);
        columns += line_columns(c);
        if (columns > target) return pos;
        pos = next;
    }
    return line.size();
}

bool hits(const term::Rect& area, std::uint16_t column, std::uint16_t row) {
    return area.x <= column && column < area.right() && area.y <= row && row < area.bottom();
}

bool is_input(const AppEvent& message) {
    return std::holds_alternative<event::Key>(message) || std::holds_alternative<event::Mouse>(message) ||
           std::holds_alternative<event::Paste>(message) || std::holds_alternative<event::Resize>(message);
}

// A character typed into the line: what it does depends on the line alone,
// not on what the screen shows, so a burst of them can wait for one frame.
bool is_typed(const AppEvent& message, const App& app) {
    const auto* typed = std::get_if<event::Key>(&message);
    if (!typed || app.overlay || app.focus != Focus::Line) return false;
    const term::KeyEvent& key = typed->key;
    return key.code == KeyCode::character && key.kind != term::KeyKind::release &&
           !term::has(key.modifiers, term::KeyModifier::control) && !term::has(key.modifiers, term::KeyModifier::alt);
}

bool is_wipe(std::optional<Overlay> overlay) {
    return overlay == Overlay::WipeHistory || overlay == Overlay::WipeAnswers;
}

// What the newest ask of `question` in the list has come to; null without one.
ask::AskOutcome* newest_ask(std::vector<HistoryEntry>& entries, std::string_view question) {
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

RunLoop::Step RunLoop::handle(AppEvent message) {
    Step step;
    std::visit(
        [&](auto& m) {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, event::Key>) {
                perform(key(m.key, step), step);
            } else if constexpr (std::is_same_v<M, event::Mouse>) {
                perform(mouse(m.mouse), step);
            } else if constexpr (std::is_same_v<M, event::Paste>) {
                paste(m.text);
            } else if constexpr (std::is_same_v<M, event::Account>) {
                if (!m.me) return;
                app_.plan = std::string(protocol::Enum<protocol::PlanId>::name(m.me->plan));
                app_.caller = m.me->caller;
            } else if constexpr (std::is_same_v<M, event::Usage>) {
                usage(m);
            } else if constexpr (std::is_same_v<M, event::QueryDone>) {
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
                if (app_.notice && clock_.now() >= app_.notice->expires) {
                    app_.notice.reset();
                } else {
                    step.frame = app_.waiting;
                }
            } else if constexpr (std::is_same_v<M, event::InputFailed>) {
                step.quit = true;
                step.error = CliError::internal(Text::message("errors-stdin").arg("error", m.error));
            }
        },
        message);
    return step;
}

std::expected<void, CliError> RunLoop::run(EventChannel::Receiver& receiver, const DrawFrame& draw) {
    auto last_frame = clock_.now();
    const auto frame = [&] {
        app_.settle_line();
        last_frame = clock_.now();
        return draw(app_, ticks_);
    };
    if (auto drawn = frame(); !drawn) return drawn;
    // The tasks and the ticker may send faster than frames are drawn (an ask
    // streams its answer in pieces): their frame waits until nothing more is
    // queued, or a tick's time has passed, so a burst costs one frame and the
    // keys behind it are not kept waiting. Input is drawn at once, after a
    // frame that was waiting, so that a press meets the screen it aimed at;
    // only characters typed into the line, which aim at no place on it, wait
    // like the tasks, and the line is checked once for the lot.
    bool pending = false;
    while (true) {
        std::optional<AppEvent> message = pending ? receiver.try_receive() : receiver.receive();
        if (!message) {
            app_.settle_line();
            if (!pending) return {};
            pending = false;
            if (auto drawn = frame(); !drawn) return drawn;
            continue;
        }
        const bool typed = is_typed(*message, app_);
        const bool input = is_input(*message) && !typed;
        if (!typed) app_.settle_line();
        if (pending && input) {
            pending = false;
            if (auto drawn = frame(); !drawn) return drawn;
        }
        app_.check_deferred = typed;
        Step step = handle(std::move(*message));
        app_.check_deferred = false;
        if (step.error) return std::unexpected(std::move(*step.error));
        if (step.quit) return {};
        if (step.frame) pending = true;
        if (pending && (input || clock_.now() - last_frame >= TICK_PERIOD)) {
            pending = false;
            if (auto drawn = frame(); !drawn) return drawn;
        }
    }
}

std::uint16_t usage_page_width(std::optional<std::uint16_t> columns) {
    if (!columns) return 75;
    const int width = std::min(int{*columns} - 2, 78) - 3;
    return static_cast<std::uint16_t>(std::max(width, 0));
}

void RunLoop::usage(event::Usage& usage) {
    if (!usage.result) return;
    if (!*usage.result) {
        const auto& look = ui::appearance::appearance();
        term::TextStyle style;
        if (look.color_mode != ui::appearance::ColorMode::none) style.fg = look.palette[ui::appearance::Role::error];
        app_.usage_lines = {term::TextLine{{term::TextRun{usage.result->error().shown_message(), style}}, {}, {}}};
        return;
    }
    if (usage.caller) app_.caller = usage.caller;
    const auto& look = ui::appearance::appearance();
    const std::uint16_t width = usage_page_width(columns_ ? columns_() : std::nullopt);
    const ui::usage::UsageReportInput input{**usage.result, ui::usage::utc_date(static_cast<std::int64_t>(unix_now())),
                                            nullptr};
    std::vector<term::TextLine> lines = ui::usage::render_usage_report(input, width, look.unicode);
    const auto blank = [](const term::TextLine& line) {
        return std::all_of(line.runs.begin(), line.runs.end(),
                           [](const term::TextRun& run) { return run.text.empty(); });
    };
    if (!lines.empty() && blank(lines.front())) lines.erase(lines.begin());
    if (usage.caller) {
        const term::TextStyle muted = ui::canvas::label_style(look);
        for (std::string& line : ui::usage::render_caller_lines(*usage.caller))
            lines.push_back(term::TextLine{{term::TextRun{std::move(line), muted}}, {}, {}});
    }
    app_.usage_lines = std::move(lines);
}

void RunLoop::mask_ask_text(std::string_view question) {
    if (app_.secret.empty()) return;
    if (ask::AskOutcome* outcome = newest_ask(app_.entries, question))
        outcome->text = platform::mask_secret(outcome->text, app_.secret);
}

bool RunLoop::from_running(std::uint64_t task, bool ask) const {
    return running_ && running_->id == task && running_->ask == ask;
}

void RunLoop::ask_event(event::AskEvent& m) {
    if (!m.event) return;
    for (auto it = app_.entries.rbegin(); it != app_.entries.rend(); ++it) {
        auto* running = std::get_if<EntryOutcome::Ask>(&it->outcome.value);
        if (!it->ask || it->query != m.question || !running || !running->outcome || running->outcome->finished)
            continue;
        const protocol::AskUsage* usage = nullptr;
        if (const auto* done = std::get_if<protocol::AskEvent::Done>(&m.event->value)) usage = &done->usage;
        if (const auto* failed = std::get_if<protocol::AskEvent::Error>(&m.event->value))
            usage = failed->usage ? &*failed->usage : nullptr;
        if (usage && usage->notice) it->notice = ui::usage_notice_text(*usage->notice, app_.secret);
        mask_ask_event(*m.event, app_.secret);
        ask::apply_ask_event(*running->outcome, std::move(*m.event));
        break;
    }
}

void RunLoop::ask_done(event::AskDone& done) {
    app_.waiting = false;
    running_.reset();
    mask_ask_text(done.question);
    if (done.error && *done.error) {
        app_.finish_ask(done.question, **done.error);
    } else {
        // Its final event ("done" or "error") has marked the ask finished
        // already; its history line is still to be written, now that the
        // stream has ended, and only then.
        if (ask::AskOutcome* outcome = newest_ask(app_.entries, done.question)) outcome->finished = false;
        app_.persist_entry(done.question);
    }
}

void RunLoop::query_done(event::QueryDone& done) {
    app_.waiting = false;
    running_.reset();
    if (!done.result) return;
    if (!*done.result) {
        // A syntax error of the service lists its findings under the message.
        const CliError error = checker::attach_check_report(done.query, std::move(done.result->error()));
        app_.record_entry(HistoryEntry::failed(std::move(done.query), error, done.options, unix_now()));
        return;
    }
    protocol::QueryResponse& response = **done.result;
    // Shown, listed and saved as the query command prints it.
    protocol::make_terminal_safe(response, app_.secret);
    HistoryEntry entry;
    entry.query = std::move(done.query);
    if (done.request) entry.key = store::save_answer(app_.store, *done.request, response, unix_now());
    if (response.usage.notice) entry.notice = ui::usage_notice_text(*response.usage.notice, app_.secret);
    entry.options = done.options;
    entry.at = unix_now();
    entry.outcome.value = EntryOutcome::Answer{std::make_unique<protocol::QueryResponse>(std::move(response))};
    app_.record_entry(std::move(entry));
}

// ---- keys -----------------------------------------------------------------------

Action RunLoop::key(const term::KeyEvent& key, Step& step) {
    if (key.kind == term::KeyKind::release) return {};
    (void)step;
    const bool ctrl = term::has(key.modifiers, term::KeyModifier::control);
    const bool alt = term::has(key.modifiers, term::KeyModifier::alt);
    if (!app_.overlay) {
        if ((app_.focus == Focus::Answer && !app_.shown) || (app_.focus == Focus::List && !app_.panel_shown))
            app_.focus = Focus::Line;
    }
    if (auto action = global_key(key, ctrl, alt)) return std::move(*action);
    if (auto action = page_key(key, ctrl, alt)) return std::move(*action);
    if (!app_.overlay) {
        if (auto action = workbench_key(key, ctrl, alt)) return std::move(*action);
    }
    switch (app_.focus) {
        case Focus::Line:
            return app_.edit_line(key.code, key.ch, ctrl, alt);
        case Focus::Answer:
            return app_.answer_key(key.code, key.ch, ctrl, alt);
        case Focus::List:
            return app_.history_key(key.code, key.ch, ctrl, alt);
    }
    return {};
}

std::optional<Action> RunLoop::global_key(const term::KeyEvent& key, bool ctrl, bool alt) {
    (void)alt;
    if (ctrl && is_char(key, U'c')) {
        if (app_.waiting) return Action{Action::StopWaiting{}};
        if (app_.overlay) return Action{Action::Quit{}};
        if (!app_.completions.empty()) {
            app_.completions.clear();
            app_.menu_open = false;
            return Action{};
        }
        if (app_.focus != Focus::Line || app_.line_from_entry || app_.line.empty()) return Action{Action::Quit{}};
        app_.line.clear();
        app_.cursor = 0;
        app_.recall.reset();
        app_.menu_open = false;
        app_.check_line();
        return Action{};
    }
    if (ctrl && is_char(key, U'd') && app_.line.empty() && app_.focus == Focus::Line && !app_.overlay)
        return Action{Action::Quit{}};
    if (ctrl && is_char(key, U'o')) {
        toggle_page(Overlay::Options);
        if (app_.overlay == Overlay::Options) app_.stats = store::stats(app_.store);
        return Action{};
    }
    if ((ctrl && is_char(key, U'r')) || is_function(key, 4)) {
        toggle_list();
        return Action{};
    }
    if (is_function(key, 1)) {
        toggle_page(Overlay::Help);
        return Action{};
    }
    if (is_function(key, 2)) {
        toggle_page(Overlay::Usage);
        if (app_.overlay != Overlay::Usage) return Action{};
        app_.usage_lines.clear();
        return Action{Action::ShowUsage{}};
    }
    return std::nullopt;
}

std::optional<Action> RunLoop::page_key(const term::KeyEvent& key, bool ctrl, bool alt) {
    if (!app_.overlay) return std::nullopt;
    switch (*app_.overlay) {
        case Overlay::Help:
        case Overlay::Usage: {
            int delta = 0;
            if (key.code == KeyCode::enter || key.code == KeyCode::esc) {
                app_.overlay.reset();
                return Action{};
            }
            if (key.code == KeyCode::up && !ctrl) delta = -1;
            if (key.code == KeyCode::down && !ctrl) delta = 1;
            if (key.code == KeyCode::page_up) delta = -8;
            if (key.code == KeyCode::page_down) delta = 8;
            if (delta != 0) {
                app_.scroll = clamp_scroll(int{app_.scroll} + delta, app_.scroll_max);
                return Action{};
            }
            app_.overlay.reset();
            return std::nullopt;
        }
        case Overlay::Options: {
            auto move_to = [&](long row) {
                app_.option_row = static_cast<std::size_t>(std::clamp(row, 0L, long{LAST_OPTION_ROW}));
            };
            const long row = static_cast<long>(app_.option_row);
            switch (key.code) {
                case KeyCode::up:
                case KeyCode::back_tab:
                    move_to(row - 1);
                    break;
                case KeyCode::down:
                case KeyCode::tab:
                    move_to(row + 1);
                    break;
                case KeyCode::home:
                    move_to(0);
                    break;
                case KeyCode::end:
                    move_to(LAST_OPTION_ROW);
                    break;
                case KeyCode::page_up:
                    move_to(row - 5);
                    break;
                case KeyCode::page_down:
                    move_to(row + 5);
                    break;
                case KeyCode::left:
                case KeyCode::right:
                    // The two rows that open a wipe dialog have no steps.
                    if (app_.option_row >= 16) break;
                    return app_.change_option(app_.option_row, key.code == KeyCode::left ? -1 : 1);
                case KeyCode::enter:
                    return app_.change_option(app_.option_row, 1);
                case KeyCode::esc:
                    app_.overlay.reset();
                    break;
                case KeyCode::character:
                    if (key.ch == U' ') return app_.change_option(app_.option_row, 1);
                    break;
                default:
                    break;
            }
            return Action{};
        }
        case Overlay::ListPage:
            return app_.list_key(key.code, key.ch, ctrl, false);
        case Overlay::WipeHistory:
        case Overlay::WipeAnswers:
            if (is_char(key, U'y') && !ctrl && !alt) {
                app_.wipe();
            } else {
                app_.overlay = app_.overlay_back;
                app_.overlay_back.reset();
            }
            return Action{};
    }
    return std::nullopt;
}

std::optional<Action> RunLoop::workbench_key(const term::KeyEvent& key, bool ctrl, bool alt) {
    const auto next_tab = [&](int step) {
        set_tab(static_cast<AnswerTab>((static_cast<int>(app_.tab) + step + 4) % 4));
    };
    if (alt && key.code == KeyCode::left) return next_tab(-1), Action{};
    if ((alt && key.code == KeyCode::right) || is_function(key, 3) || (ctrl && is_char(key, U't')))
        return next_tab(1), Action{};
    if (alt && !ctrl && key.code == KeyCode::character && key.ch >= U'1' && key.ch <= U'4')
        return set_tab(static_cast<AnswerTab>(key.ch - U'1')), Action{};
    const bool older = (alt && key.code == KeyCode::up) || (ctrl && is_char(key, U'p'));
    const bool newer = (alt && key.code == KeyCode::down) || (ctrl && is_char(key, U'n'));
    if (older || newer) {
        if (app_.entries.empty()) return Action{};
        const std::size_t newest = app_.entries.size() - 1;
        std::size_t index = newest;
        if (app_.shown) index = older ? (*app_.shown == 0 ? 0 : *app_.shown - 1) : std::min(*app_.shown + 1, newest);
        app_.use_entry(index);
        return Action{};
    }
    if (ctrl && is_char(key, U'l')) {
        app_.shown.reset();
        app_.scroll = 0;
        app_.focus = Focus::Line;
        return Action{};
    }
    if (ctrl && is_char(key, U's')) return app_.steps = !app_.steps, Action{};
    if (ctrl && is_char(key, U'b')) return app_.panel = !app_.panel_shown, Action{};
    if (ctrl && is_char(key, U'x')) return Action{Action::Copy{true}};
    if (ctrl && is_char(key, U'y')) return Action{Action::Copy{false}};
    if (alt && is_char(key, U'y')) return Action{Action::Copy{true}};
    if (is_function(key, 5)) {
        if (app_.waiting) return Action{};
        std::string text(platform::trim_white_space(app_.line));
        if (text.empty() && app_.shown && *app_.shown < app_.entries.size()) {
            const HistoryEntry& entry = app_.entries[*app_.shown];
            text = entry.query;
            app_.mode = entry.ask ? Mode::Ask : Mode::Query;
        }
        if (text.empty()) return Action{};
        return app_.submit_line(std::move(text), true);
    }
    if (is_function(key, 6)) {
        (void)app_.change_option(EFFORT_OPTION_ROW, 1);
        return Action{};
    }
    if (is_function(key, 7)) return switch_mode(), Action{};
    return std::nullopt;
}

void RunLoop::toggle_page(Overlay page) {
    app_.overlay = app_.overlay == page ? std::nullopt : std::optional<Overlay>(page);
    app_.scroll = 0;
    app_.overlay_back.reset();
}

void RunLoop::toggle_list() {
    if (app_.overlay == Overlay::ListPage) {
        app_.overlay.reset();
    } else if (app_.overlay || !app_.panel_shown) {
        app_.overlay = Overlay::ListPage;
        app_.show_first_visible();
    } else {
        app_.focus = Focus::List;
        app_.follow_selection = true;
        app_.show_first_visible();
    }
}

void RunLoop::switch_mode() {
    // The mode is the options page's first row; stepping it swaps the lines.
    (void)app_.change_option(0, 1);
}

void RunLoop::set_tab(AnswerTab tab) {
    if (tab != app_.tab) app_.scroll = 0;
    app_.tab = tab;
}

// ---- mouse and paste ------------------------------------------------------------

Action RunLoop::mouse(const term::MouseEvent& mouse) {
    using term::MouseKind;
    if (mouse.kind == MouseKind::wheel_up || mouse.kind == MouseKind::wheel_down) {
        app_.scroll_wheel(mouse.column, mouse.row, mouse.kind == MouseKind::wheel_up ? -1 : 1);
        return {};
    }
    if (mouse.kind != MouseKind::press || mouse.button != term::MouseButton::left) return {};
    const auto region = std::find_if(app_.click_regions.rbegin(), app_.click_regions.rend(),
                                     [&](const ClickRegion& r) { return hits(r.area, mouse.column, mouse.row); });
    if (region == app_.click_regions.rend()) return {};
    const ClickRegion hit = *region;
    return std::visit(
        [&](const auto& target) -> Action {
            using T = std::decay_t<decltype(target)>;
            if constexpr (std::is_same_v<T, click::Dismiss>) {
                if (is_wipe(app_.overlay)) {
                    app_.overlay = app_.overlay_back;
                    app_.overlay_back.reset();
                } else if (app_.overlay) {
                    app_.overlay.reset();
                    app_.scroll = 0;
                }
            } else if constexpr (std::is_same_v<T, click::Tab>) {
                set_tab(static_cast<AnswerTab>(std::min<std::uint8_t>(target.index, 3)));
            } else if constexpr (std::is_same_v<T, click::Entry>) {
                const auto now = clock_.now();
                const auto index = static_cast<std::size_t>(target.index);
                if (app_.last_click && app_.last_click->second == index &&
                    now - app_.last_click->first <= DOUBLE_PRESS) {
                    app_.last_click.reset();
                    if (index < app_.entries.size()) {
                        app_.use_entry(index);
                        app_.line_from_entry = false;
                        app_.overlay.reset();
                        app_.focus = Focus::Line;
                    }
                } else {
                    app_.last_click = std::pair{now, index};
                    app_.use_entry(index);
                }
            } else if constexpr (std::is_same_v<T, click::Line>) {
                app_.focus = Focus::Line;
                app_.line_from_entry = false;
                const std::size_t target_column =
                    std::size_t{term::saturating_sub(mouse.column, target.column)} + target.scroll;
                app_.cursor = offset_at_column(app_.line, target_column);
                app_.check_line();
                app_.completions.clear();
            } else if constexpr (std::is_same_v<T, click::Completion>) {
                app_.completion_choice = static_cast<std::size_t>(target.index);
                app_.menu_open = true;
                app_.accept_completion();
            } else if constexpr (std::is_same_v<T, click::Mode>) {
                switch_mode();
            } else if constexpr (std::is_same_v<T, click::Effort>) {
                (void)app_.change_option(EFFORT_OPTION_ROW, 1);
            } else if constexpr (std::is_same_v<T, click::Steps>) {
                app_.steps = !app_.steps;
            } else if constexpr (std::is_same_v<T, click::Options>) {
                toggle_page(Overlay::Options);
                if (app_.overlay == Overlay::Options) app_.stats = store::stats(app_.store);
            } else if constexpr (std::is_same_v<T, click::History>) {
                toggle_list();
            } else if constexpr (std::is_same_v<T, click::Help>) {
                toggle_page(Overlay::Help);
            } else if constexpr (std::is_same_v<T, click::Usage>) {
                toggle_page(Overlay::Usage);
                if (app_.overlay == Overlay::Usage) {
                    app_.usage_lines.clear();
                    return Action{Action::ShowUsage{}};
                }
            } else if constexpr (std::is_same_v<T, click::Copy>) {
                if (app_.shown) return Action{Action::Copy{false}};
                app_.notice =
                    Notice{render_text_to_string(Text::message("tui-copy-nothing")), clock_.now() + NOTICE_LIFE, false};
            } else if constexpr (std::is_same_v<T, click::ForgetHistory>) {
                const bool back = app_.overlay == Overlay::Options || app_.overlay == Overlay::ListPage;
                app_.overlay_back = back ? app_.overlay : std::nullopt;
                app_.overlay = Overlay::WipeHistory;
            } else if constexpr (std::is_same_v<T, click::OptionRow>) {
                app_.option_row = static_cast<std::size_t>(std::min<std::uint64_t>(target.index, LAST_OPTION_ROW));
                return app_.change_option(app_.option_row, 1);
            } else if constexpr (std::is_same_v<T, click::Wipe>) {
                if (!is_wipe(app_.overlay)) return {};
                if (target.yes) {
                    app_.wipe();
                } else {
                    app_.overlay = app_.overlay_back;
                    app_.overlay_back.reset();
                }
            }
            // Area takes the press and does nothing; the examples of the first
            // screen come with that screen.
            return {};
        },
        hit.target);
}

void RunLoop::paste(std::string_view text) {
    std::string cleaned;
    cleaned.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t c = platform::decode_utf8_lossy(text, pos);
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            cleaned.push_back(' ');
        } else {
            cleaned.append(text.substr(start, pos - start));
        }
    }
    const std::string_view trimmed = platform::trim_white_space(cleaned);
    if (trimmed.empty()) return;
    if (app_.overlay) {
        if (app_.overlay != Overlay::Help && app_.overlay != Overlay::Usage) return;
        app_.overlay.reset();
    }
    app_.focus = Focus::Line;
    if (app_.line_from_entry) {
        app_.line.clear();
        app_.cursor = 0;
        app_.line_from_entry = false;
    }
    app_.cursor = std::min(app_.cursor, app_.line.size());
    app_.line.insert(app_.cursor, trimmed);
    app_.cursor += trimmed.size();
    app_.recall.reset();
    app_.menu_open = false;
    app_.check_line();
}

}  // namespace tessarin::tui
