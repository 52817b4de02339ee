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

constexpr std::chrono::seconds NOTICE_LIFE{3};
constexpr int WHEEL_ROWS = 3;

bool is_running_ask(const HistoryEntry& entry, std::string_view question) {
    if (!entry.ask || entry.query != question) return false;
    const auto* running = std::get_if<EntryOutcome::Ask>(&entry.outcome.value);
    return running && running->outcome && !running->outcome->finished;
}

std::optional<std::size_t> newest_running_ask(const std::vector<HistoryEntry>& entries, std::string_view question) {
    for (std::size_t i = entries.size(); i-- > 0;) {
        if (is_running_ask(entries[i], question)) return i;
    }
    return std::nullopt;
}

void remove_file_quietly(const std::optional<std::filesystem::path>& path) {
    if (!path) return;
    std::error_code ignored;
    std::filesystem::remove(*path, ignored);
}

}  // namespace

// ---- App ------------------------------------------------------------------------

App App::make(const cli::QueryFlags& flags, Store store, ui::appearance::AutoSwitch sidebar,
              std::span<const Record> history) {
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
    for (const Record& record : history) {
        (record.ask ? app.input.ask_recall : app.input.query_recall).push_back(record.query);
        app.list.entries.push_back(HistoryEntry::stored(record, options));
    }
    return app;
}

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

cli::QueryFlags App::request_flags(const cli::QueryFlags& flags) const {
    cli::QueryFlags out = flags;
    out.effort = effort;
    out.steps = steps;
    out.alternatives = alternatives_on && steps ? std::optional<std::uint8_t>(alternatives) : std::nullopt;
    out.why = why;
    out.detail = detail;
    out.tex = true;
    return out;
}

void App::cycle_focus(int step) {
    std::vector<Focus> reachable{Focus::Line};
    if (list.shown) reachable.push_back(Focus::Answer);
    if (list.panel_shown && !list.entries.empty()) reachable.push_back(Focus::List);
    const auto found = std::find(reachable.begin(), reachable.end(), focus);
    const auto at = found == reachable.end() ? 0 : found - reachable.begin();
    const auto n = static_cast<std::ptrdiff_t>(reachable.size());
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

void App::show_notice(std::string text, bool ok) {
    notice = Notice{std::move(text), platform::real_clock().now() + NOTICE_LIFE, ok};
}

// ---- choosing -----------------------------------------------------------------------

void App::move_selection(long step) {
    const auto visible = list.visible_entries();
    if (visible.empty()) return;
    std::size_t target = 0;
    if (const auto at = list.shown_position(visible)) {
        const long last = static_cast<long>(visible.size()) - 1;
        target = static_cast<std::size_t>(std::clamp(static_cast<long>(*at) + step, 0L, last));
    }
    use_entry(visible[target]);
}

void App::reselect_visible() {
    const auto visible = list.visible_entries();
    if (!list.shown_position(visible) && !visible.empty()) use_entry(visible.front());
    list.follow_selection = true;
}

void App::show_first_visible() {
    const auto visible = list.visible_entries();
    if (list.shown_position(visible) || visible.empty()) return;
    if (platform::trim_white_space(input.line).empty() || input.line_from_entry) {
        use_entry(visible.front());
    } else {
        show_entry(visible.front());
    }
}

void App::use_entry(std::size_t index) {
    show_entry(index);
    if (index >= list.entries.size()) return;
    const HistoryEntry& entry = list.entries[index];
    if (!std::holds_alternative<EntryOutcome::Stored>(entry.outcome.value)) restore_options(entry.options);
    input.show_entry_text(entry.ask ? Mode::Ask : Mode::Query, entry.query);
}

void App::restore_options(const QueryOptions& options) {
    effort = options.effort;
    steps = options.steps;
    alternatives_on = options.alternatives_on && options.steps;
    alternatives = options.alternatives;
    why = options.why;
    detail = options.detail;
}

void App::show_entry(std::size_t index) {
    if (index >= list.entries.size()) return;
    HistoryEntry& entry = list.entries[index];
    if (std::holds_alternative<EntryOutcome::Stored>(entry.outcome.value) && entry.key) {
        if (auto saved = store::load_answer(store, *entry.key)) {
            entry.outcome.value =
                EntryOutcome::Answer{std::make_unique<protocol::QueryResponse>(std::move(saved->response))};
            entry.at = saved->at;
            entry.options.effort = saved->request.effort;
            entry.options.steps = saved->request.steps;
            entry.options.alternatives_on = saved->request.alternatives.has_value();
            entry.options.alternatives = saved->request.alternatives.value_or(entry.options.alternatives);
            entry.from_saved = true;
        }
    }
    list.shown = index;
    answer.reset();
    list.follow_selection = true;
}

// ---- recording --------------------------------------------------------------------

std::size_t App::insert_entry(HistoryEntry entry) {
    std::erase_if(list.entries, [&](const HistoryEntry& e) { return e.query == entry.query && e.ask == entry.ask; });
    list.entries.push_back(std::move(entry));
    if (list.entries.size() > std::max<std::size_t>(store.history_limit, MIN_LIST_ENTRIES))
        list.entries.erase(list.entries.begin());
    list.shown = list.entries.size() - 1;
    answer.reset();
    list.follow_selection = true;
    return *list.shown;
}

std::size_t App::record_entry(HistoryEntry entry) {
    // A failed text stays on the line to be corrected, not replaced by typing.
    if (std::holds_alternative<EntryOutcome::Failed>(entry.outcome.value)) input.line_from_entry = false;
    if (auto record = entry.to_record()) store::append_record(store, *record);
    return insert_entry(std::move(entry));
}

void App::persist_entry(std::string_view question) {
    if (const auto index = newest_running_ask(list.entries, question)) {
        HistoryEntry& entry = list.entries[*index];
        std::get<EntryOutcome::Ask>(entry.outcome.value).outcome->finished = true;
        if (auto record = entry.to_record()) store::append_record(store, *record);
    }
    list.follow_selection = true;
}

void App::finish_ask(std::string_view question, const CliError& error) {
    const QueryOptions options = query_options();
    if (const auto index = newest_running_ask(list.entries, question)) {
        ask::AskOutcome& outcome = *std::get<EntryOutcome::Ask>(list.entries[*index].outcome.value).outcome;
        if (!outcome.text.empty() || !outcome.queries.empty()) {
            outcome.error = error.api();
            persist_entry(question);
            return;
        }
    }
    std::erase_if(list.entries, [&](const HistoryEntry& e) { return is_running_ask(e, question); });
    HistoryEntry failed = HistoryEntry::failed(std::string(question), error, options, unix_now());
    failed.ask = true;
    insert_entry(std::move(failed));
    input.line_from_entry = false;
}

// ---- forgetting and wiping --------------------------------------------------------------

void App::forget_selected() {
    const auto visible = list.visible_entries();
    const auto at = list.shown_position(visible);
    if (!at) return;
    const std::size_t index = *list.shown;
    const std::string text = list.entries[index].query;
    const bool was_ask = list.entries[index].ask;

    // A history that could not be read, or one that keeps nothing, is left as
    // it is: rewriting it from what was read would lose its lines.
    if (store.history_limit != 0) {
        if (auto loaded = store::load_history(store)) {
            std::vector<Record> kept;
            for (Record& record : loaded->records) {
                if (record.query != text) {
                    kept.push_back(std::move(record));
                } else if (record.key) {
                    remove_file_quietly(store::answer_path(store, *record.key));
                }
            }
            store::rewrite_history(store, kept);
        }
    }
    std::erase(was_ask ? input.ask_recall : input.query_recall, text);

    std::optional<std::size_t> neighbour;
    if (*at + 1 < visible.size()) {
        neighbour = visible[*at + 1];
    } else if (*at > 0) {
        neighbour = visible[*at - 1];
    }
    list.entries.erase(list.entries.begin() + static_cast<std::ptrdiff_t>(index));
    list.shown.reset();
    if (neighbour) use_entry(*neighbour > index ? *neighbour - 1 : *neighbour);
    show_notice(render_text_to_string(Text::message("tui-forgotten")), true);
}

void App::wipe() {
    if (pages.overlay == Overlay::WipeAnswers) {
        const auto files = store::list_answer_files(store);
        for (const AnswerFile& file : files) remove_file_quietly(file.path);
        show_notice(render_text_to_string(Text::message("tui-cleared-answers").arg("count", files.size())), true);
    } else if (pages.overlay == Overlay::WipeHistory) {
        std::size_t records = 0;
        if (auto loaded = store::load_history(store)) records = loaded->records.size();
        remove_file_quietly(store::history_path(store));
        const std::size_t count = std::max(records, list.entries.size());
        list.entries.clear();
        input.query_recall.clear();
        input.ask_recall.clear();
        list.shown.reset();
        input.recall.reset();
        list.search.clear();
        focus = Focus::Line;
        show_notice(render_text_to_string(Text::message("tui-cleared-history").arg("count", count)), true);
    } else {
        return;
    }
    stats = store::stats(store);
    pages.close_wipe();
}

// ---- the wheel ------------------------------------------------------------------------------

void App::scroll_wheel(std::uint16_t column, std::uint16_t row, int delta) {
    const auto scroll_list = [&] { list.wheel(delta); };
    const auto scroll_text = [&] { answer.scroll_by(delta * WHEEL_ROWS); };
    if (!pages.overlay) {
        for (auto it = click_regions.rbegin(); it != click_regions.rend(); ++it) {
            const term::Rect& area = it->area;
            if (column < area.x || column >= area.right() || row < area.y || row >= area.bottom()) continue;
            const auto* hit = std::get_if<click::Area>(&it->target);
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
        case Overlay::WipeHistory:
        case Overlay::WipeAnswers:
            break;
    }
}

}  // namespace tessarin::tui
