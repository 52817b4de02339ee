// The query list of the App: searching, choosing, showing, recording,
// forgetting and wiping entries, and the wheel over the list.
#include <utf8proc.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/clock.hpp"
#include "platform/utf8_text.hpp"
#include "src/base/error.hpp"
#include "l10n/render.hpp"
#include "src/tui/app.hpp"

namespace tessarin::tui {

namespace {

using term::KeyCode;

constexpr std::chrono::seconds LIST_NOTICE_LIFE{3};
constexpr long PAGE_STEP = 8;
constexpr long FAR_STEP = 1L << 30;
constexpr int WHEEL_ROWS = 3;

// Each code point lowered on its own, whatever the locale says; bytes that
// are not UTF-8 stay as they are.
std::string fold_case(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const auto c = platform::decode_utf8(text, pos);
        if (!c) {
            out.push_back(text[start]);
            pos = start + 1;
            continue;
        }
        char bytes[4];
        const auto lowered = static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(*c)));
        out.append(bytes, platform::encode_utf8(lowered, bytes));
    }
    return out;
}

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

std::optional<std::size_t> position_of(const std::vector<std::size_t>& visible, std::optional<std::size_t> index) {
    if (!index) return std::nullopt;
    const auto found = std::find(visible.begin(), visible.end(), *index);
    if (found == visible.end()) return std::nullopt;
    return static_cast<std::size_t>(found - visible.begin());
}

void remove_file_quietly(const std::optional<std::filesystem::path>& path) {
    if (!path) return;
    std::error_code ignored;
    std::filesystem::remove(*path, ignored);
}

}  // namespace

void App::show_notice(std::string text, bool ok) {
    notice = Notice{std::move(text), platform::real_clock().now() + LIST_NOTICE_LIFE, ok};
}

std::vector<std::size_t> App::visible_entries() const {
    const std::string wanted = fold_case(platform::trim_white_space(search));
    std::vector<std::size_t> visible;
    for (std::size_t i = entries.size(); i-- > 0;) {
        const HistoryEntry& entry = entries[i];
        if (wanted.empty() || fold_case(entry.query).find(wanted) != std::string::npos ||
            fold_case(entry.preview()).find(wanted) != std::string::npos)
            visible.push_back(i);
    }
    return visible;
}

// ---- keys -------------------------------------------------------------------------

Action App::history_key(term::KeyCode code, char32_t ch, bool ctrl, bool alt) {
    const bool plain = !ctrl && !alt;
    switch (code) {
        case KeyCode::left:
            if (plain) focus = Focus::Line;
            return {};
        case KeyCode::right:
            if (plain && shown) focus = Focus::Answer;
            return {};
        case KeyCode::tab:
        case KeyCode::back_tab:
            cycle_focus(code == KeyCode::tab ? 1 : -1);
            return {};
        case KeyCode::insert:
        case KeyCode::function:
            return {};
        default:
            if (code > KeyCode::esc) return {};
            return list_key(code, ch, ctrl, alt);
    }
}

Action App::list_key(term::KeyCode code, char32_t ch, bool ctrl, bool alt) {
    switch (code) {
        case KeyCode::up:
            move_selection(-1);
            break;
        case KeyCode::down:
            move_selection(1);
            break;
        case KeyCode::page_up:
            move_selection(-PAGE_STEP);
            break;
        case KeyCode::page_down:
            move_selection(PAGE_STEP);
            break;
        case KeyCode::home:
            move_selection(-FAR_STEP);
            break;
        case KeyCode::end:
            move_selection(FAR_STEP - 1);
            break;
        case KeyCode::enter: {
            const auto visible = visible_entries();
            if (!position_of(visible, shown)) break;
            use_entry(*shown);
            input.line_from_entry = false;
            overlay.reset();
            focus = Focus::Line;
            break;
        }
        case KeyCode::delete_:
            forget_selected();
            break;
        case KeyCode::backspace:
            if (!search.empty()) {
                std::size_t start = search.size() - 1;
                while (start > 0 && (static_cast<unsigned char>(search[start]) & 0xC0) == 0x80) --start;
                search.erase(start);
            }
            reselect_visible();
            break;
        case KeyCode::esc:
            if (!search.empty()) {
                search.clear();
                reselect_visible();
            } else {
                if (overlay == Overlay::ListPage) overlay.reset();
                focus = Focus::Line;
            }
            break;
        case KeyCode::character:
            if (ctrl && !alt && (ch == U'd' || ch == U'D')) {
                forget_selected();
            } else if (ctrl && !alt && (ch == U'k' || ch == U'K')) {
                const bool back = overlay == Overlay::Options || overlay == Overlay::ListPage;
                overlay_back = back ? overlay : std::nullopt;
                overlay = Overlay::WipeHistory;
            } else if (!ctrl && !alt) {
                char bytes[4];
                search.append(bytes, platform::encode_utf8(ch, bytes));
                reselect_visible();
            }
            break;
        default:
            break;
    }
    return {};
}

// ---- choosing -----------------------------------------------------------------------

void App::move_selection(long step) {
    const auto visible = visible_entries();
    if (visible.empty()) return;
    std::size_t target = 0;
    if (const auto at = position_of(visible, shown)) {
        const long last = static_cast<long>(visible.size()) - 1;
        target = static_cast<std::size_t>(std::clamp(static_cast<long>(*at) + step, 0L, last));
    }
    use_entry(visible[target]);
}

void App::reselect_visible() {
    const auto visible = visible_entries();
    if (!position_of(visible, shown) && !visible.empty()) use_entry(visible.front());
    follow_selection = true;
}

void App::show_first_visible() {
    const auto visible = visible_entries();
    if (position_of(visible, shown) || visible.empty()) return;
    if (platform::trim_white_space(input.line).empty() || input.line_from_entry) {
        use_entry(visible.front());
    } else {
        show_entry(visible.front());
    }
}

void App::use_entry(std::size_t index) {
    show_entry(index);
    if (index >= entries.size()) return;
    const HistoryEntry& entry = entries[index];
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
    if (index >= entries.size()) return;
    HistoryEntry& entry = entries[index];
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
    shown = index;
    tab = AnswerTab::Result;
    scroll = 0;
    follow_selection = true;
}

// ---- recording --------------------------------------------------------------------

std::size_t App::insert_entry(HistoryEntry entry) {
    std::erase_if(entries, [&](const HistoryEntry& e) { return e.query == entry.query && e.ask == entry.ask; });
    entries.push_back(std::move(entry));
    if (entries.size() > std::max<std::size_t>(store.history_limit, MIN_LIST_ENTRIES)) entries.erase(entries.begin());
    shown = entries.size() - 1;
    tab = AnswerTab::Result;
    scroll = 0;
    follow_selection = true;
    return *shown;
}

std::size_t App::record_entry(HistoryEntry entry) {
    // A failed text stays on the line to be corrected, not replaced by typing.
    if (std::holds_alternative<EntryOutcome::Failed>(entry.outcome.value)) input.line_from_entry = false;
    if (auto record = entry.to_record()) store::append_record(store, *record);
    return insert_entry(std::move(entry));
}

void App::persist_entry(std::string_view question) {
    if (const auto index = newest_running_ask(entries, question)) {
        HistoryEntry& entry = entries[*index];
        std::get<EntryOutcome::Ask>(entry.outcome.value).outcome->finished = true;
        if (auto record = entry.to_record()) store::append_record(store, *record);
    }
    follow_selection = true;
}

void App::finish_ask(std::string_view question, const CliError& error) {
    const QueryOptions options = query_options();
    if (const auto index = newest_running_ask(entries, question)) {
        ask::AskOutcome& outcome = *std::get<EntryOutcome::Ask>(entries[*index].outcome.value).outcome;
        if (!outcome.text.empty() || !outcome.queries.empty()) {
            outcome.error = error.api();
            persist_entry(question);
            return;
        }
    }
    std::erase_if(entries, [&](const HistoryEntry& e) { return is_running_ask(e, question); });
    HistoryEntry failed = HistoryEntry::failed(std::string(question), error, options, unix_now());
    failed.ask = true;
    insert_entry(std::move(failed));
    input.line_from_entry = false;
}

// ---- forgetting and wiping --------------------------------------------------------------

void App::forget_selected() {
    const auto visible = visible_entries();
    const auto at = position_of(visible, shown);
    if (!at) return;
    const std::size_t index = *shown;
    const std::string text = entries[index].query;
    const bool was_ask = entries[index].ask;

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
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(index));
    shown.reset();
    if (neighbour) use_entry(*neighbour > index ? *neighbour - 1 : *neighbour);
    show_notice(render_text_to_string(Text::message("tui-forgotten")), true);
}

void App::wipe() {
    if (overlay == Overlay::WipeAnswers) {
        const auto files = store::list_answer_files(store);
        for (const AnswerFile& file : files) remove_file_quietly(file.path);
        show_notice(render_text_to_string(Text::message("tui-cleared-answers").arg("count", files.size())), true);
    } else if (overlay == Overlay::WipeHistory) {
        std::size_t records = 0;
        if (auto loaded = store::load_history(store)) records = loaded->records.size();
        remove_file_quietly(store::history_path(store));
        const std::size_t count = std::max(records, entries.size());
        entries.clear();
        input.query_recall.clear();
        input.ask_recall.clear();
        shown.reset();
        input.recall.reset();
        search.clear();
        focus = Focus::Line;
        show_notice(render_text_to_string(Text::message("tui-cleared-history").arg("count", count)), true);
    } else {
        return;
    }
    stats = store::stats(store);
    overlay = overlay_back;
    overlay_back.reset();
}

// ---- the wheel ------------------------------------------------------------------------------

void App::scroll_wheel(std::uint16_t column, std::uint16_t row, int delta) {
    const auto scroll_list = [&] {
        const long next = static_cast<long>(list_scroll) + long{delta} * WHEEL_ROWS;
        list_scroll = static_cast<std::size_t>(std::max(next, 0L));
        follow_selection = false;
    };
    const auto scroll_text = [&] {
        scroll = static_cast<std::uint16_t>(std::clamp(int{scroll} + delta * WHEEL_ROWS, 0, int{scroll_max}));
    };
    if (!overlay) {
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
    switch (*overlay) {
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
