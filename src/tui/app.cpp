#include "src/tui/app.hpp"

#include <algorithm>

#include "platform/clock.hpp"
#include "platform/terminal_safe.hpp"
#include "platform/utf8_text.hpp"
#include "protocol/error.hpp"
#include "l10n/render.hpp"
#include "src/base/error.hpp"

namespace tessarin::tui {

namespace {

// The last line of a failure that only says how to act on the command line
// does not help inside the workbench.
bool names_command_line(std::string_view text) {
    return text.find("--") != std::string_view::npos || text.find("TESSARIN_") != std::string_view::npos;
}

std::string first_chars(std::string_view text, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t n = 0; n < count && end < text.size(); ++n) end += platform::utf8_char_length(text, end);
    return std::string(text.substr(0, end));
}

std::string result_text(const protocol::QueryResponse& response) {
    if (response.result) {
        if (response.result->input) return *response.result->input;
        if (response.result->tex) return *response.result->tex;
    }
    return {};
}

}  // namespace

std::uint64_t unix_now() { return platform::unix_seconds(); }

QueryOptions QueryOptions::from_flags(const cli::QueryFlags& flags) {
    QueryOptions options;
    options.effort = flags.effort;
    options.steps = flags.steps;
    options.alternatives_on = flags.alternatives.has_value() && flags.steps;
    options.alternatives = flags.alternatives.value_or(1);
    options.why = flags.why;
    options.detail = flags.detail;
    return options;
}

// ---- HistoryEntry ---------------------------------------------------------------

HistoryEntry HistoryEntry::failed(std::string query, const CliError& error, const QueryOptions& options,
                                  std::uint64_t now) {
    std::vector<FailureLine> lines;
    lines.push_back(FailureLine{error.shown_message(), true});
    if (error.report) {
        std::string_view rest = *error.report;
        while (!rest.empty()) {
            const std::size_t end = rest.find('\n');
            lines.push_back(FailureLine{std::string(rest.substr(0, end)), false});
            rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        }
    } else if (error.hint()) {
        lines.push_back(FailureLine{*error.hint(), false});
    }
    std::erase_if(lines, [](const FailureLine& line) { return !line.is_message && names_command_line(line.text); });
    HistoryEntry entry;
    entry.query = std::move(query);
    entry.outcome.value = EntryOutcome::Failed{std::move(lines)};
    entry.at = now;
    entry.options = options;
    return entry;
}

HistoryEntry HistoryEntry::stored(const Record& record, const QueryOptions& options) {
    HistoryEntry entry;
    entry.query = record.query;
    entry.key = record.key;
    entry.outcome.value = EntryOutcome::Stored{record.preview, record.status};
    entry.at = record.at;
    entry.options = options;
    entry.ask = record.ask;
    return entry;
}

std::optional<Record> HistoryEntry::to_record() const {
    using protocol::Status;
    Status status = Status::solved;
    if (std::holds_alternative<EntryOutcome::Stored>(outcome.value)) return std::nullopt;
    if (const auto* answer = std::get_if<EntryOutcome::Answer>(&outcome.value)) {
        status = answer->response ? answer->response->status : Status::unknown;
    } else if (std::holds_alternative<EntryOutcome::Failed>(outcome.value)) {
        status = Status::error;
    } else if (const auto* running = std::get_if<EntryOutcome::Ask>(&outcome.value)) {
        if (!running->outcome || !running->outcome->finished) return std::nullopt;
        if (running->outcome->error) {
            status = Status::error;
        } else if (const auto* response = ask::result_response(*running->outcome)) {
            status = response->status;
        }
    }
    return Record{at, query, status, first_chars(preview(), PREVIEW_CHARS), key, ask};
}

std::string HistoryEntry::preview() const {
    if (const auto* answer = std::get_if<EntryOutcome::Answer>(&outcome.value)) {
        if (!answer->response) return {};
        std::string text = result_text(*answer->response);
        if (text.empty() && answer->response->error) text = answer->response->error->message;
        return text;
    }
    if (const auto* failed = std::get_if<EntryOutcome::Failed>(&outcome.value))
        return failed->lines.empty() ? std::string{} : failed->lines.front().text;
    if (const auto* stored = std::get_if<EntryOutcome::Stored>(&outcome.value)) return stored->preview;
    const auto& running = std::get<EntryOutcome::Ask>(outcome.value);
    if (!running.outcome) return {};
    const ask::AskOutcome& outcome = *running.outcome;
    if (const auto* response = ask::result_response(outcome)) {
        std::string text = result_text(*response);
        if (!text.empty()) return text;
    }
    std::string_view rest = outcome.text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = platform::trim_white_space(rest.substr(0, end));
        if (!line.empty()) return platform::terminal_safe(line);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    }
    if (outcome.error) return platform::terminal_safe(outcome.error->message);
    return {};
}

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
    if (sidebar != ui::appearance::AutoSwitch::automatic) app.panel = sidebar == ui::appearance::AutoSwitch::on;
    app.entries.reserve(history.size());
    for (const Record& record : history) {
        (record.ask ? app.input.ask_recall : app.input.query_recall).push_back(record.query);
        app.entries.push_back(HistoryEntry::stored(record, options));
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
    if (shown) reachable.push_back(Focus::Answer);
    if (panel_shown && !entries.empty()) reachable.push_back(Focus::List);
    const auto found = std::find(reachable.begin(), reachable.end(), focus);
    const auto at = found == reachable.end() ? 0 : found - reachable.begin();
    const auto n = static_cast<std::ptrdiff_t>(reachable.size());
    focus = reachable[static_cast<std::size_t>(((at + step) % n + n) % n)];
    if (focus == Focus::List) {
        follow_selection = true;
        show_first_visible();
    }
}

Action App::answer_key(term::KeyCode code, char32_t ch, bool ctrl, bool alt) {
    using term::KeyCode;
    const bool plain = !ctrl && !alt;
    auto set_tab = [this](AnswerTab next) {
        if (next != tab) scroll = 0;
        tab = next;
    };
    auto scroll_by = [this](int delta) {
        const int next = std::clamp(int{scroll} + delta, 0, int{scroll_max});
        scroll = static_cast<std::uint16_t>(next);
    };
    switch (code) {
        case KeyCode::enter:
        case KeyCode::esc:
            focus = Focus::Line;
            return {};
        case KeyCode::left:
        case KeyCode::right:
            if (!plain) break;
            set_tab(static_cast<AnswerTab>((static_cast<int>(tab) + (code == KeyCode::left ? 3 : 1)) % 4));
            return {};
        case KeyCode::up:
            if (!plain) break;
            if (scroll == 0) {
                focus = Focus::Line;
            } else {
                scroll_by(-1);
            }
            return {};
        case KeyCode::down:
            if (!plain) break;
            scroll_by(1);
            return {};
        case KeyCode::page_down:
            if (!plain) break;
            scroll_by(8);
            return {};
        case KeyCode::page_up:
            scroll_by(-8);
            return {};
        case KeyCode::home:
            scroll = 0;
            return {};
        case KeyCode::end:
            scroll = scroll_max;
            return {};
        case KeyCode::tab:
            cycle_focus(1);
            return {};
        case KeyCode::back_tab:
            cycle_focus(-1);
            return {};
        case KeyCode::character:
            if (!plain) break;
            if (ch >= U'1' && ch <= U'4') {
                set_tab(static_cast<AnswerTab>(ch - U'1'));
                return {};
            }
            if (ch == U' ') {
                scroll_by(8);
                return {};
            }
            if (ch == U'y' || ch == U'Y') return Action{Action::Copy{ch == U'Y'}};
            break;
        default:
            break;
    }
    focus = Focus::Line;
    return input.edit_line(*this, code, ch, ctrl, alt);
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

}  // namespace tessarin::tui
