/*
 * Carries the workbench's state between events: it builds it from the flags and the saved history,
 * then changes it on each key, press, wheel turn and paste. An event either changes the state in
 * place or comes back as an Action for the caller to carry out. `list.shown` is an index into
 * `list.entries`, so code that erases or inserts entries must also reset or move it. Moving
 * through the history goes through use_entry, which shows an entry and puts its text and options
 * back, while show_entry leaves the line alone. Presses and wheel turns are matched against
 * `click_regions`, searched from the last registered to the first.
 */
#include "src/tui/app.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/clock.hpp"
#include "platform/terminal_safe.hpp"
#include "platform/utf8_text.hpp"
#include "protocol/error.hpp"
#include "l10n/render.hpp"
#include "src/base/error.hpp"

namespace tessarin::tui {

namespace {

// Added to the clock's present time to give the moment at which a notice runs out.
constexpr std::chrono::seconds NOTICE_LIFE{3};
// One wheel turn moves the text by three rows, so two turns down scroll by 6.
constexpr int WHEEL_ROWS = 3;

// True while the question is still being answered. The null check on `outcome` is what lets
// persist_entry and finish_ask dereference the pointer of an entry found this way without a check
// of their own.
bool is_running_ask(const HistoryEntry& entry, std::string_view question) {
    if (!entry.ask || entry.query != question) return false;
    const auto* running = std::get_if<EntryOutcome::Ask>(&entry.outcome.value);
    return running && running->outcome && !running->outcome->finished;
}

// Walks from the back because new entries are appended. `i-- > 0` tests before it decrements, so
// an empty list gives no index and the unsigned counter does not wrap inside the loop.
std::optional<std::size_t> newest_running_ask(const std::vector<HistoryEntry>& entries, std::string_view question) {
    for (std::size_t i = entries.size(); i-- > 0;) {
        if (is_running_ask(entries[i], question)) return i;
    }
    return std::nullopt;
}

// The error_code overload keeps a failed removal from throwing; a missing path is simply skipped,
// so callers can pass an optional path straight on.
void remove_file_quietly(const std::optional<std::filesystem::path>& path) {
    if (!path) return;
    std::error_code ignored;
    std::filesystem::remove(*path, ignored);
}

}  // namespace

// ---- App ------------------------------------------------------------------------

App App::make(const cli::QueryFlags& flags, Store store, ui::appearance::AutoSwitch sidebar,
              std::span<const Record> history) {
    // `effort` may change during the run, while `start_effort` starts as the same value and is not
    // touched by the later changes here. The panel is set only when the caller forced it on or
    // off; with automatic it stays at its default.
    App app;
    const QueryOptions options = QueryOptions::from_flags(flags);
    app.effort = flags.effort;
    app.start_effort = flags.effort;
    app.steps = flags.steps;
    app.alternatives_on = flags.alternatives.has_value();
    app.alternatives = options.alternatives;
    app.why = flags.why;
    app.detail = flags.detail;
    app.store = std::move(store);
    if (sidebar != ui::appearance::AutoSwitch::automatic) app.list.panel = sidebar == ui::appearance::AutoSwitch::on;
    app.list.entries.reserve(history.size());
    // Each record feeds two places in the same order: the recall list of its own mode, and the
    // entry list. The stored entry gets the start options for now, and show_entry replaces part of
    // them once the saved answer is read.
    for (const Record& record : history) {
        (record.ask ? app.input.ask_recall : app.input.query_recall).push_back(record.query);
        app.list.entries.push_back(HistoryEntry::stored(record, options));
    }
    return app;
}

// Reads the history only when a limit and a config directory are set. A history that fails to load
// counts as empty, so the workbench still starts. The load must come before the store is moved
// into make.
App App::start(const cli::QueryFlags& flags, Store store, ui::appearance::AutoSwitch sidebar) {
    std::vector<Record> history;
    if (store.history_limit != 0 && store.config_dir) {
        if (auto loaded = store::load_history(store)) history = std::move(loaded->records);
    }
    return make(flags, std::move(store), sidebar, history);
}

QueryOptions App::query_options() const {
    return QueryOptions{effort, alternatives_on, alternatives, steps, why, detail};
}

// Starts from a copy of the caller's flags, so whatever the workbench does not control passes
// through unchanged; TeX output is always requested.
cli::QueryFlags App::request_flags(const cli::QueryFlags& flags) const {
    cli::QueryFlags out = flags;
    out.effort = effort;
    out.steps = steps;
    // Alternatives are sent only along with steps. With alternatives on at 3 and steps off, the
    // request carries none, yet the 3 stays in `alternatives` and is sent again once steps are
    // back on.
    out.alternatives = alternatives_on && steps ? std::optional<std::uint8_t>(alternatives) : std::nullopt;
    out.why = why;
    out.detail = detail;
    out.tex = true;
    return out;
}

// Builds the ring of parts that can take the focus now, with the line always first, so the ring is
// never empty. The answer joins it when an entry is shown, the list when its panel is visible and
// has entries.
void App::cycle_focus(int step) {
    std::vector<Focus> reachable{Focus::Line};
    if (list.shown) reachable.push_back(Focus::Answer);
    if (list.panel_shown && !list.entries.empty()) reachable.push_back(Focus::List);
    const auto found = std::find(reachable.begin(), reachable.end(), focus);
    // A focus that is no longer reachable counts as being on the line.
    const auto at = found == reachable.end() ? 0 : found - reachable.begin();
    const auto n = static_cast<std::ptrdiff_t>(reachable.size());
    // The remainder of a negative number is negative in C++, so `n` is added before the second
    // remainder. From the line, at 0, with three parts and step -1: -1 % 3 is -1, plus 3 is 2,
    // which is the list.
    focus = reachable[static_cast<std::size_t>(((at + step) % n + n) % n)];
    if (focus == Focus::List) {
        list.follow_selection = true;
        show_first_visible();
    }
}

std::string App::effort_label() const {
    if (!caller) return render_message_id("tui-default");
    return render_text_to_string(
        Text::message("tui-default-is")
            .arg("effort", std::string(protocol::Enum<protocol::Effort>::name(caller->effort))));
}

std::vector<std::string> App::examples(bool ask) const {
    if (ask)
        return {render_message_id("tui-ask-example-1"), render_message_id("tui-ask-example-2"),
                render_message_id("tui-ask-example-3")};
    return {"integrate(x*exp(x), x)", "diff(sin(x)^2, x)", "limit(sin(x)/x, x = 0)"};
}

void App::add_click_region(ClickTarget target, const term::Rect& area) {
    click_regions.push_back(ClickRegion{target, area});
}

// Replaces the notice before it, if there is one, and starts a new lifetime from the present time.
void App::show_notice(std::string text, bool ok) {
    notice = Notice{std::move(text), platform::real_clock().now() + NOTICE_LIFE, ok};
}

// ---- choosing -----------------------------------------------------------------------

void App::show_first_visible() {
    // Does nothing when the shown entry is already among the visible ones. Otherwise the first
    // visible entry is taken, and its text reaches the line only if the line is blank or still
    // holds an entry's text; something the user typed is kept.
    const auto visible = list.visible_entries();
    if (list.shown_position(visible) || visible.empty()) return;
    if (platform::trim_white_space(input.line).empty() || input.line_from_entry) {
        use_entry(visible.front());
    } else {
        show_entry(visible.front());
    }
}

// The entry is shown first because show_entry may turn a stored entry into a full answer and fill
// in its options. Only then can the check below tell whether there are options worth restoring.
void App::use_entry(std::size_t index) {
    show_entry(index);
    if (index >= list.entries.size()) return;
    const HistoryEntry& entry = list.entries[index];
    // An entry still marked Stored has no loaded answer, and its options are only the ones the run
    // began with, so the present settings stay.
    if (!std::holds_alternative<EntryOutcome::Stored>(entry.outcome.value)) restore_options(entry.options);
    input.show_entry_text(entry.ask ? Mode::Ask : Mode::Query, entry.query);
}

void App::restore_options(const QueryOptions& options) {
    effort = options.effort;
    steps = options.steps;
    // Keeps alternatives off whenever steps are off, the same rule request_flags applies when it
    // sends.
    alternatives_on = options.alternatives_on && options.steps;
    alternatives = options.alternatives;
    why = options.why;
    detail = options.detail;
}

// Loads a saved answer the first time its entry is shown, so starting up does not have to read the
// answer files. If the load fails, the entry stays Stored, is shown as it is, and the load is
// tried again the next time. An index past the end changes nothing.
void App::show_entry(std::size_t index) {
    if (index >= list.entries.size()) return;
    HistoryEntry& entry = list.entries[index];
    if (std::holds_alternative<EntryOutcome::Stored>(entry.outcome.value) && entry.key) {
        if (auto saved = store::load_answer(store, *entry.key)) {
            entry.outcome.value =
                EntryOutcome::Answer{std::make_unique<protocol::QueryResponse>(std::move(saved->response))};
            // Only `response` was moved out above, so the time and the request in `saved` can
            // still be read.
            entry.at = saved->at;
            entry.options.effort = saved->request.effort;
            entry.options.steps = saved->request.steps;
            entry.options.alternatives_on = saved->request.alternatives.has_value();
            // When the request named no number of alternatives, the entry keeps the one it had.
            entry.options.alternatives = saved->request.alternatives.value_or(entry.options.alternatives);
            entry.from_saved = true;
        }
    }
    // Set after the load, so the entry already has its final outcome when it becomes the shown
    // one.
    list.shown = index;
    answer.reset();
    list.follow_selection = true;
}

// ---- recording --------------------------------------------------------------------

std::size_t App::insert_entry(HistoryEntry entry) {
    // Drops earlier entries with the same text and mode, so a repeated query moves to the end
    // instead of appearing twice. The same text asked in the other mode is a separate entry and
    // stays. This has to run before the push, or the new entry would match itself.
    std::erase_if(list.entries, [&](const HistoryEntry& e) { return e.query == entry.query && e.ask == entry.ask; });
    list.entries.push_back(std::move(entry));
    // The bound is the larger of the two numbers, so a history limit of 0 still leaves a list of
    // MIN_LIST_ENTRIES for this run. The oldest entry goes first.
    if (list.entries.size() > std::max<std::size_t>(store.history_limit, MIN_LIST_ENTRIES))
        list.entries.erase(list.entries.begin());
    // Taken after the trim, since erasing the front entry shifts the others down by one.
    list.shown = list.entries.size() - 1;
    answer.reset();
    list.follow_selection = true;
    return *list.shown;
}

std::size_t App::record_entry(HistoryEntry entry) {
    // A failed text stays on the line to be corrected, not replaced by typing.
    if (std::holds_alternative<EntryOutcome::Failed>(entry.outcome.value)) input.line_from_entry = false;
    // The record is made before the entry is moved into the list. An outcome that gives no record
    // is listed but not written to the history.
    if (auto record = entry.to_record()) append_history(*record);
    return insert_entry(std::move(entry));
}

// A failed write does not undo anything: the entry stays in the list and the user sees a notice,
// at most once per run.
void App::append_history(const Record& record) {
    const std::error_code failed = store::append_record(store, record);
    if (!failed || history_failure_told) return;
    // Once a run: a full disk would otherwise repeat it after every query.
    history_failure_told = true;
    show_notice(render_text_to_string(Text::message("tui-history-not-saved").arg("error", failed.message())), false);
}

// Marks the newest running ask with this question as finished and writes its record. `finished` is
// set first so that to_record sees the final state. With no such ask, only the scrolling to the
// selection is requested.
void App::persist_entry(std::string_view question) {
    if (const auto index = newest_running_ask(list.entries, question)) {
        HistoryEntry& entry = list.entries[*index];
        std::get<EntryOutcome::Ask>(entry.outcome.value).outcome->finished = true;
        if (auto record = entry.to_record()) append_history(*record);
    }
    list.follow_selection = true;
}

// Ends an ask that failed, in one of two ways. If part of the answer or a query has already
// arrived, the entry keeps it, gains the error and is recorded. Otherwise the running entry is
// replaced by a failed one, which is listed without being written to the history.
void App::finish_ask(std::string_view question, const CliError& error) {
    const QueryOptions options = query_options();
    if (const auto index = newest_running_ask(list.entries, question)) {
        ask::AskOutcome& outcome = *std::get<EntryOutcome::Ask>(list.entries[*index].outcome.value).outcome;
        if (!outcome.text.empty() || !outcome.queries.empty()) {
            outcome.error = error.api();
            // The entry is still unfinished here, so persist_entry finds the same one by the same
            // search, now with its error set.
            persist_entry(question);
            return;
        }
    }
    // The erase can shift indices and leave `list.shown` stale; insert_entry below sets it anew.
    std::erase_if(list.entries, [&](const HistoryEntry& e) { return is_running_ask(e, question); });
    HistoryEntry failed = HistoryEntry::failed(std::string(question), error, options, unix_now());
    failed.ask = true;
    insert_entry(std::move(failed));
    input.line_from_entry = false;
}

// ---- forgetting and wiping --------------------------------------------------------------

void App::forget_selected() {
    const auto visible = list.visible_entries();
    // The position among the visible entries, which a search may have narrowed, as opposed to
    // `index`, the place in the full list. With the shown entry filtered out of view, nothing is
    // forgotten.
    const auto at = list.shown_position(visible);
    if (!at) return;
    const std::size_t index = *list.shown;
    // A copy, because the text is still needed by the store and the recall list, while the entry
    // itself is erased further down.
    const std::string text = list.entries[index].query;
    const bool was_ask = list.entries[index].ask;

    // The answers go with the lines that named them; a history that could not
    // be rewritten keeps both.
    if (auto forgotten = store::forget_query(store, text)) {
        for (const Record& record : *forgotten) {
            if (record.key) remove_file_quietly(store::answer_path(store, *record.key));
        }
    }
    std::erase(was_ask ? input.ask_recall : input.query_recall, text);

    // The selection moves to the next visible entry, or to the one before when the last was
    // forgotten. With 2, 5 and 7 visible and 5 shown, the neighbour is 7.
    std::optional<std::size_t> neighbour;
    if (*at + 1 < visible.size()) {
        neighbour = visible[*at + 1];
    } else if (*at > 0) {
        neighbour = visible[*at - 1];
    }
    list.entries.erase(list.entries.begin() + static_cast<std::ptrdiff_t>(index));
    list.shown.reset();
    // Entries after the erased one have moved down by one, so neighbour 7 is now at 6 once 5 is
    // gone, while a neighbour of 2 would stay at 2. `list.shown` was reset above, so without a
    // neighbour nothing is shown.
    if (neighbour) use_entry(*neighbour > index ? *neighbour - 1 : *neighbour);
    // The part with the focus may have gone with the entry: the answer when
    // nothing is left to show, the list when it is empty.
    if ((focus == Focus::Answer && !list.shown) || (focus == Focus::List && list.entries.empty())) focus = Focus::Line;
    show_notice(render_text_to_string(Text::message("tui-forgotten")), true);
}

// Carries out the wipe whose confirming page is open, which it knows from `pages.overlay`; with
// another page or none it returns unchanged. The overlay must therefore stay set until close_wipe
// at the end.
void App::wipe() {
    if (pages.overlay == Overlay::WipeAnswers) {
        const auto files = store::list_answer_files(store);
        for (const AnswerFile& file : files) remove_file_quietly(file.path);
        show_notice(render_text_to_string(Text::message("tui-cleared-answers").arg("count", files.size())), true);
    } else if (pages.overlay == Overlay::WipeHistory) {
        // Counted before the file is removed. The notice tells the larger of the two counts, since
        // the file and the list can differ: 40 records on disk with 12 entries listed gives 40.
        std::size_t records = 0;
        if (auto loaded = store::load_history(store)) records = loaded->records.size();
        remove_file_quietly(store::history_path(store));
        const std::size_t count = std::max(records, list.entries.size());
        list.entries.clear();
        input.query_recall.clear();
        input.ask_recall.clear();
        // The entries are gone, so a kept index would point past the end. The recall position and
        // the search go too, as both refer to what was just cleared.
        list.shown.reset();
        input.recall.reset();
        list.search.clear();
        focus = Focus::Line;
        show_notice(render_text_to_string(Text::message("tui-cleared-history").arg("count", count)), true);
    } else {
        return;
    }
    // Read again after the removal, so the figures held in `stats` match what is left on disk.
    stats = store::stats(store);
    pages.close_wipe();
}

// ---- the wheel ------------------------------------------------------------------------------

void App::scroll_wheel(std::uint16_t column, std::uint16_t row, int delta) {
    // With no page open, the topmost Area under the pointer decides: a list area scrolls the list,
    // and everything else, including a spot outside all regions, scrolls the answer. With a page
    // open the pointer's place does not matter, and the page's kind decides.
    const auto scroll_list = [&] { list.wheel(delta); };
    const auto scroll_text = [&] { answer.scroll_by(delta * WHEEL_ROWS); };
    if (!pages.overlay) {
        for (auto it = click_regions.rbegin(); it != click_regions.rend(); ++it) {
            const term::Rect& area = it->area;
            if (column < area.x || column >= area.right() || row < area.y || row >= area.bottom()) continue;
            const auto* hit = std::get_if<click::Area>(&it->target);
            // Buttons, rows and other targets are passed over, so the wheel works on the area that
            // lies beneath them.
            if (!hit) continue;
            if (hit->kind == click::Area::Kind::list) return scroll_list();
            break;
        }
        return scroll_text();
    }
    switch (*pages.overlay) {
        case Overlay::Help:
        case Overlay::Usage:
            scroll_text();
            break;
        case Overlay::Options:
            options.wheel(delta);
            break;
        case Overlay::ListPage:
            scroll_list();
            break;
        // The confirming pages take the wheel without scrolling what is behind them.
        case Overlay::WipeHistory:
        case Overlay::WipeAnswers:
            break;
    }
}

namespace {

using term::KeyCode;

// Matches a letter in either case, as Shift or Caps Lock may change it: for U'c' it also accepts
// 0x63 - 0x61 + 0x41 = 0x43, U'C'. `lower` must be within a to z, or the second comparison names
// an unrelated character.
bool is_char(const term::KeyEvent& key, char32_t lower) {
    return key.code == KeyCode::character && (key.ch == lower || key.ch == lower - U'a' + U'A');
}

bool is_function(const term::KeyEvent& key, std::uint8_t n) {
    return key.code == KeyCode::function && key.function == n;
}

// The right and bottom edges are exclusive, so two areas side by side do not both claim the cell
// at their border.
bool hits(const term::Rect& area, std::uint16_t column, std::uint16_t row) {
    return area.x <= column && column < area.right() && area.y <= row && row < area.bottom();
}

}  // namespace

// ---- events: the keys, presses and pastes the loop routes here ---------------------
// A key goes through the global keys, the open page, the workbench's own keys
// and then to the part with the focus; a press goes to the region under it.

Action App::key(const term::KeyEvent& key) {
    // Terminals that report releases would otherwise trigger each key twice.
    if (key.kind == term::KeyKind::release) return {};
    const bool ctrl = term::has(key.modifiers, term::KeyModifier::control);
    const bool alt = term::has(key.modifiers, term::KeyModifier::alt);
    if (!pages.overlay) {
        // The part with the focus may have disappeared since the last key, so the focus falls back
        // to the line. This is skipped while a page is open, and the focus is put right on the
        // first key after it closes.
        if ((focus == Focus::Answer && !list.shown) || (focus == Focus::List && !list.panel_shown)) focus = Focus::Line;
    }
    if (auto action = global_key(key, ctrl, alt)) return std::move(*action);
    if (auto action = pages.page_key(*this, key, ctrl, alt)) return std::move(*action);
    // These keys act on the workbench behind a page, so they are skipped while one is open. A key
    // the page did not take still goes to the part with the focus below.
    if (!pages.overlay) {
        if (auto action = workbench_key(key, ctrl, alt)) return std::move(*action);
    }
    switch (focus) {
        case Focus::Line:
            return input.edit_line(*this, key.code, key.ch, ctrl, alt);
        case Focus::Answer:
            if (auto taken = answer.answer_key(*this, key.code, key.ch, ctrl, alt)) return std::move(*taken);
            // Declined, with the focus given to the line: the line takes it.
            return input.edit_line(*this, key.code, key.ch, ctrl, alt);
        case Focus::List:
            return list.history_key(*this, key.code, key.ch, ctrl, alt);
    }
    return {};
}

// Keys that work with or without a page open. A returned Action, even an empty one, means the key
// is used up; nullopt passes it on to the page and then to the workbench.
std::optional<Action> App::global_key(const term::KeyEvent& key, bool ctrl, bool alt) {
    (void)alt;
    // Ctrl+C undoes the nearest thing first: it stops a wait, quits from an open page, closes the
    // completions, and clears a line the user typed. It quits when the focus is elsewhere, the
    // line is empty, or its text came from an entry.
    if (ctrl && is_char(key, U'c')) {
        if (waiting) return Action{Action::StopWaiting{}};
        if (pages.overlay) return Action{Action::Quit{}};
        if (!input.completions.empty()) {
            input.completions.clear();
            input.menu_open = false;
            return Action{};
        }
        if (focus != Focus::Line || input.line_from_entry || input.line.empty()) return Action{Action::Quit{}};
        input.clear_line();
        return Action{};
    }
    if (ctrl && is_char(key, U'z')) {
        // Raw mode reads the key the terminal would have stopped the job with.
        return Action{Action::Suspend{}};
    }
    // Quits only from an empty line with the focus; otherwise Ctrl+D falls through and can reach
    // the line's own editing.
    if (ctrl && is_char(key, U'd') && input.line.empty() && focus == Focus::Line && !pages.overlay)
        return Action{Action::Quit{}};
    if (ctrl && is_char(key, U'o')) {
        pages.toggle(*this, Overlay::Options);
        // The toggle may just as well have closed the page, so the figures are read only when it
        // is open afterwards.
        if (pages.overlay == Overlay::Options) stats = store::stats(store);
        return Action{};
    }
    if ((ctrl && is_char(key, U'r')) || is_function(key, 4)) {
        toggle_list();
        return Action{};
    }
    if (is_function(key, 1)) {
        pages.toggle(*this, Overlay::Help);
        return Action{};
    }
    if (is_function(key, 2)) {
        pages.toggle(*this, Overlay::Usage);
        // Closing the page asks for nothing more. Opening it drops the old lines and returns the
        // action that requests the usage anew.
        if (pages.overlay != Overlay::Usage) return Action{};
        pages.usage_lines.clear();
        return Action{Action::ShowUsage{}};
    }
    return std::nullopt;
}

std::optional<Action> App::workbench_key(const term::KeyEvent& key, bool ctrl, bool alt) {
    const auto next_tab = [&](int step) { answer.turn_tab(step); };
    if (alt && key.code == KeyCode::left) return next_tab(-1), Action{};
    if ((alt && key.code == KeyCode::right) || is_function(key, 3) || (ctrl && is_char(key, U't')))
        return next_tab(1), Action{};
    // The digit maps straight onto the tab's value: U'1' gives 0 and U'4' gives 3, so this relies
    // on the order of AnswerTab. With Ctrl held as well the key is not a tab key.
    if (alt && !ctrl && key.code == KeyCode::character && key.ch >= U'1' && key.ch <= U'4')
        return answer.set_tab(static_cast<AnswerTab>(key.ch - U'1')), Action{};
    const bool older = (alt && key.code == KeyCode::up) || (ctrl && is_char(key, U'p'));
    const bool newer = (alt && key.code == KeyCode::down) || (ctrl && is_char(key, U'n'));
    if (older || newer) {
        if (list.entries.empty()) return Action{};
        const std::size_t newest = list.entries.size() - 1;
        std::size_t index = newest;
        // Stops at both ends instead of wrapping. With entries 0 to 4 and 4 shown, newer stays at
        // 4, and older at 0 stays at 0. When nothing is shown, either key starts at the newest.
        if (list.shown) index = older ? (*list.shown == 0 ? 0 : *list.shown - 1) : std::min(*list.shown + 1, newest);
        use_entry(index);
        return Action{};
    }
    // Takes the answer out of view without deleting it: the entries stay in the list and can be
    // shown again. The focus goes to the line because the answer can no longer hold it.
    if (ctrl && is_char(key, U'l')) {
        list.shown.reset();
        answer.scroll = 0;
        focus = Focus::Line;
        return Action{};
    }
    if (ctrl && is_char(key, U's')) return steps = !steps, Action{};
    // Flips what is on screen, not the stored setting, so the first press has a visible effect
    // even while the panel is still automatic.
    if (ctrl && is_char(key, U'b')) return list.panel = !list.panel_shown, Action{};
    if (ctrl && is_char(key, U'x')) return Action{Action::Copy{true}};
    if (ctrl && is_char(key, U'y')) return Action{Action::Copy{false}};
    if (alt && is_char(key, U'y')) return Action{Action::Copy{true}};
    if (is_function(key, 5)) return input.send_again(*this);
    if (is_function(key, 6)) {
        (void)settings::change_option(*this, settings::OptionRow::effort, 1);
        return Action{};
    }
    if (is_function(key, 7)) return switch_mode(), Action{};
    return std::nullopt;
}

// One key with three outcomes: an open list page closes; with another page open, or with no panel
// visible, the list page opens in its place; and with the panel visible, the panel gets the focus.
void App::toggle_list() {
    if (pages.overlay == Overlay::ListPage) {
        pages.overlay.reset();
    } else if (pages.overlay || !list.panel_shown) {
        pages.overlay = Overlay::ListPage;
        show_first_visible();
    } else {
        focus = Focus::List;
        list.follow_selection = true;
        show_first_visible();
    }
}

void App::switch_mode() {
    // The mode is the options page's first row; stepping it swaps the lines.
    (void)settings::change_option(*this, settings::OptionRow::mode, 1);
}

// ---- mouse and paste ------------------------------------------------------------

Action App::mouse(const term::MouseEvent& mouse, int turns, std::chrono::steady_clock::time_point now) {
    using term::MouseKind;
    if (mouse.kind == MouseKind::wheel_up || mouse.kind == MouseKind::wheel_down) {
        // Up becomes negative, towards the top, and `turns` lets several wheel steps gathered by
        // the caller count as one event.
        scroll_wheel(mouse.column, mouse.row, mouse.kind == MouseKind::wheel_up ? -turns : turns);
        return {};
    }
    if (mouse.kind != MouseKind::press || mouse.button != term::MouseButton::left) return {};
    const term::Position cell{mouse.column, mouse.row};
    // A second press on a list row belongs to that row even when the first
    // moved it from under the pointer.
    if (const auto first = list.second_press(std::nullopt, cell, now)) {
        list.press_entry(*this, *first, cell, now);
        return {};
    }
    // Searched from the back, so where regions overlap the one registered last wins.
    const auto region = std::find_if(click_regions.rbegin(), click_regions.rend(),
                                     [&](const ClickRegion& r) { return hits(r.area, mouse.column, mouse.row); });
    if (region == click_regions.rend()) return {};
    // A copy, so the target stays valid even if handling it changes `click_regions`.
    const ClickRegion hit = *region;
    return std::visit(
        [&](const auto& target) -> Action {
            using T = std::decay_t<decltype(target)>;
            if constexpr (std::is_same_v<T, click::Dismiss>) {
                if (pages.wipe_open()) {
                    pages.close_wipe();
                } else if (pages.overlay) {
                    pages.overlay.reset();
                    // The text pages share the scroll with the answer, so without this the answer
                    // would reappear at the page's position.
                    answer.scroll = 0;
                }
            } else if constexpr (std::is_same_v<T, click::Tab>) {
                // Held to 3, the last of the four tabs, before the cast.
                answer.set_tab(static_cast<AnswerTab>(std::min<std::uint8_t>(target.index, 3)));
            } else if constexpr (std::is_same_v<T, click::Entry>) {
                list.press_entry(*this, static_cast<std::size_t>(target.index), cell, now);
            } else if constexpr (std::is_same_v<T, click::Line>) {
                focus = Focus::Line;
                // Turns a screen column into a place in the line. With the text starting at column
                // 4 and scrolled by 10, a press at column 12 gives 12 - 4 + 10 = 18. A press left
                // of the text counts as its first visible column, since the subtraction stops at
                // 0.
                input.click_at(std::size_t{term::saturating_sub(mouse.column, target.column)} + target.scroll);
            } else if constexpr (std::is_same_v<T, click::Completion>) {
                input.choose_completion(static_cast<std::size_t>(target.index));
            } else if constexpr (std::is_same_v<T, click::Mode>) {
                switch_mode();
            } else if constexpr (std::is_same_v<T, click::Effort>) {
                (void)settings::change_option(*this, settings::OptionRow::effort, 1);
            } else if constexpr (std::is_same_v<T, click::Steps>) {
                steps = !steps;
            } else if constexpr (std::is_same_v<T, click::Options>) {
                pages.toggle(*this, Overlay::Options);
                if (pages.overlay == Overlay::Options) stats = store::stats(store);
            } else if constexpr (std::is_same_v<T, click::History>) {
                toggle_list();
            } else if constexpr (std::is_same_v<T, click::Help>) {
                pages.toggle(*this, Overlay::Help);
            } else if constexpr (std::is_same_v<T, click::Usage>) {
                pages.toggle(*this, Overlay::Usage);
                if (pages.overlay == Overlay::Usage) {
                    pages.usage_lines.clear();
                    return Action{Action::ShowUsage{}};
                }
            } else if constexpr (std::is_same_v<T, click::Copy>) {
                if (list.shown) return Action{Action::Copy{false}};
                notice = Notice{render_message_id("tui-copy-nothing"), now + NOTICE_LIFE, false};
            } else if constexpr (std::is_same_v<T, click::ForgetHistory>) {
                pages.open_wipe(Overlay::WipeHistory);
            } else if constexpr (std::is_same_v<T, click::OptionRow>) {
                return options.click(*this, target.index);
            } else if constexpr (std::is_same_v<T, click::Wipe>) {
                // A press that arrives when no wipe page is open must not delete anything.
                if (!pages.wipe_open()) return {};
                if (target.yes) {
                    wipe();
                } else {
                    pages.close_wipe();
                }
            } else if constexpr (std::is_same_v<T, click::Example>) {
                // Built for the present mode, so the index is checked against this list before it
                // is used.
                std::vector<std::string> shown = examples(input.mode == Mode::Ask);
                if (target.index >= shown.size()) return {};
                focus = Focus::Line;
                input.take_example(std::move(shown[static_cast<std::size_t>(target.index)]));
            }
            // Area takes the press and does nothing.
            return {};
        },
        hit.target);
}

// Makes pasted text fit the single line: each control character, line breaks and tabs included,
// becomes a space, so "a", a tab, "b" gives "a b". Other characters keep the bytes they came with.
// Text that is blank after this changes neither the page nor the focus.
void App::paste(std::string_view text) {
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
    if (pages.overlay) {
        // A paste closes the help or usage page and lands on the line; any other page stays open
        // and the paste is dropped.
        if (pages.overlay != Overlay::Help && pages.overlay != Overlay::Usage) return;
        pages.overlay.reset();
    }
    focus = Focus::Line;
    input.paste(trimmed);
}

}  // namespace tessarin::tui
