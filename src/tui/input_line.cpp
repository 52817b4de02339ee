// The workbench's input line: editing keys, recall of earlier texts, the
// live check with its signature help, and the completion menu.
#include <algorithm>

#include "assist/completion.hpp"
#include "assist/names.hpp"
#include "assist/signature_help.hpp"
#include "platform/utf8_text.hpp"
#include "l10n/render.hpp"
#include "src/checker/check_bridge.hpp"
#include "src/tui/app.hpp"
#include "src/ui/alphabetic.hpp"

namespace tessarin::tui {

namespace {

using term::KeyCode;

/// Longer lines are neither checked nor completed: every key would wait for them.
constexpr std::size_t MAX_CHECKED_BYTES = 4096;
constexpr std::size_t MAX_COMPLETIONS = 6;
constexpr int PAGE_ROWS = 8;

bool is_word_char(char32_t c) { return c == U'.' || c == U'_' || ui::is_alphanumeric(c); }

// The start of the character that ends at `pos` (a boundary above 0); a stray
// byte counts as a character of its own, as the decoder reads it.
std::size_t previous_boundary(std::string_view text, std::size_t pos) {
    std::size_t start = pos - 1;
    while (start > 0 && pos - start < 4 && platform::is_continuation_byte(static_cast<unsigned char>(text[start])))
        --start;
    if (start + platform::utf8_char_length(text, start) != pos) return pos - 1;
    return start;
}

char32_t char_before(std::string_view text, std::size_t pos, std::size_t& start) {
    start = previous_boundary(text, pos);
    std::size_t at = start;
    return platform::decode_utf8_lossy(text, at);
}

// Where the word characters that end at `end` begin.
std::size_t word_run_start(std::string_view text, std::size_t end) {
    while (end > 0) {
        std::size_t start = 0;
        if (!is_word_char(char_before(text, end, start))) break;
        end = start;
    }
    return end;
}

bool is_bare(const CompletionItem& item) { return item.kind != assist::CompletionKind::Function; }

bool checks(const App& app) {
    return app.mode == Mode::Query && app.line.size() <= MAX_CHECKED_BYTES &&
           !platform::trim_white_space(app.line).empty();
}

void clear_completions(App& app) {
    app.completions.clear();
    app.completion_choice = 0;
    app.menu_open = false;
}

// The checker's findings and the signature help of the line as it stands; a
// checker that cannot run leaves no findings and says nothing.
void check_and_help(App& app) {
    app.diagnostics.clear();
    app.signature.reset();
    if (!checks(app)) return;
    if (auto report = checker::run_checker(app.line)) app.diagnostics = std::move(report->diagnostics);
    if (auto help = assist::signature_help(app.line, app.cursor, assist::Language::English))
        app.signature = std::make_shared<const assist::SignatureHelp>(std::move(*help));
}

std::vector<std::string>& recall_list(App& app) { return app.mode == Mode::Ask ? app.ask_recall : app.query_recall; }

void step_choice(App& app, int step) {
    const auto n = static_cast<long>(app.completions.size());
    if (n == 0) return;
    app.completion_choice = static_cast<std::size_t>(((static_cast<long>(app.completion_choice) + step) % n + n) % n);
}

void restore_options(App& app, const QueryOptions& options) {
    app.effort = options.effort;
    app.steps = options.steps;
    app.alternatives_on = options.alternatives_on && options.steps;
    app.alternatives = options.alternatives;
    app.why = options.why;
    app.detail = options.detail;
}

}  // namespace

void App::insert_at_cursor(char32_t ch) {
    // Controls never enter the line: they would reach the checker and the service unseen.
    if (ch < 0x20 || (ch >= 0x7F && ch <= 0x9F) || (ch >= 0xD800 && ch <= 0xDFFF) || ch > 0x10FFFF) return;
    std::string bytes;
    platform::append_utf8(bytes, ch);
    cursor = std::min(cursor, line.size());
    line.insert(cursor, bytes);
    cursor += bytes.size();
}

std::size_t App::word_start() const {
    const std::string_view before = platform::trim_white_space_end(std::string_view(line).substr(0, cursor));
    if (before.empty()) return 0;
    const std::size_t start = word_run_start(before, before.size());
    if (start < before.size()) return start;
    return previous_boundary(before, before.size());
}

std::string_view App::completion_word_start() const {
    const std::string_view before = std::string_view(line).substr(0, std::min(cursor, line.size()));
    return before.substr(word_run_start(before, before.size()));
}

void App::check_line() {
    check_due = check_deferred;
    if (check_due) return;
    check_and_help(*this);
    if (!checks(*this)) {
        clear_completions(*this);
        return;
    }
    update_completions(2);
}

void prepare_completions() { (void)assist::completion_names(); }

void App::settle_line() {
    if (!check_due) return;
    check_deferred = false;
    check_line();
}

void App::update_completions(std::size_t min_chars) {
    completion_choice = 0;
    const std::string_view word = completion_word_start();
    if (platform::count_chars(word) < min_chars) {
        completions.clear();
        return;
    }
    completions = assist::complete_input(line, cursor, assist::Language::English);
    if (completions.size() > MAX_COMPLETIONS) completions.resize(MAX_COMPLETIONS);
    if (completions.size() == 1 && completions.front().label == word) completions.clear();
}

void App::accept_completion() {
    if (completion_choice >= completions.size()) return;
    const CompletionItem item = completions[completion_choice];
    const std::size_t start = std::min<std::size_t>(item.replace_start, line.size());
    const std::size_t end = std::clamp<std::size_t>(item.replace_end, start, line.size());
    std::string text = item.label;
    if (!is_bare(item) && (end >= line.size() || line[end] != '(')) text += '(';
    line.replace(start, end - start, text);
    cursor = start + text.size();
    recall.reset();
    line_from_entry = false;
    clear_completions(*this);
    check_and_help(*this);
}

Action App::submit_line(std::string text, bool again) {
    std::vector<std::string>& list = recall_list(*this);
    std::erase(list, text);
    list.push_back(text);
    recall.reset();
    unsent_line.clear();
    clear_completions(*this);
    if (mode == Mode::Ask) return Action{Action::Ask{std::move(text)}};
    return Action{Action::Query{std::move(text), again}};
}

void App::recall_at(std::size_t n) {
    const std::vector<std::string>& list = recall_list(*this);
    if (n >= list.size()) return;
    line_from_entry = false;
    line = list[list.size() - 1 - n];
    cursor = line.size();
    recall = n;
    check_line();
    clear_completions(*this);
    const bool ask = mode == Mode::Ask;
    for (std::size_t i = entries.size(); i-- > 0;) {
        if (entries[i].query != line || entries[i].ask != ask) continue;
        show_entry(i);
        if (!std::holds_alternative<EntryOutcome::Stored>(entries[i].outcome.value))
            restore_options(*this, entries[i].options);
        break;
    }
}

void App::recall_next() {
    if (!recall) return;
    if (*recall > 0) return recall_at(*recall - 1);
    recall.reset();
    line_from_entry = false;
    line = std::move(unsent_line);
    unsent_line.clear();
    cursor = line.size();
    check_line();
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

Action App::edit_line(KeyCode code, char32_t ch, bool ctrl, bool alt) {
    const bool from_entry = line_from_entry;
    switch (code) {
        case KeyCode::enter:
        case KeyCode::page_up:
        case KeyCode::page_down:
        case KeyCode::tab:
        case KeyCode::back_tab:
        case KeyCode::esc:
            break;
        default:
            line_from_entry = false;
    }
    cursor = std::min(cursor, line.size());
    const bool plain = !ctrl && !alt;
    const auto every_edit = [this] {
        recall.reset();
        menu_open = false;
        check_line();
    };
    const auto has_entry = [this] { return shown && *shown < entries.size(); };

    switch (code) {
        case KeyCode::character: {
            if (plain) {
                if (from_entry) {
                    line.clear();
                    cursor = 0;
                }
                insert_at_cursor(ch);
                every_edit();
                break;
            }
            if (!ctrl || alt) break;
            const char32_t lower = ch >= U'A' && ch <= U'Z' ? ch - U'A' + U'a' : ch;
            if (lower == U'a') {
                cursor = 0;
                check_line();
            } else if (lower == U'e') {
                cursor = line.size();
                check_line();
            } else if (lower == U'u') {
                line.erase(0, cursor);
                cursor = 0;
                every_edit();
            } else if (lower == U'w') {
                const std::size_t start = word_start();
                line.erase(start, cursor - start);
                cursor = start;
                every_edit();
            }
            break;
        }
        case KeyCode::home:
            cursor = 0;
            check_line();
            break;
        case KeyCode::end:
            cursor = line.size();
            check_line();
            break;
        case KeyCode::backspace:
            if (cursor == 0) break;
            {
                const std::size_t start = previous_boundary(line, cursor);
                line.erase(start, cursor - start);
                cursor = start;
            }
            every_edit();
            break;
        case KeyCode::delete_:
            if (cursor >= line.size()) break;
            line.erase(cursor, platform::utf8_char_length(line, cursor));
            every_edit();
            break;
        case KeyCode::left:
        case KeyCode::right: {
            const bool left = code == KeyCode::left;
            // With Ctrl or Alt the key stays the cursor's, also on an empty line.
            if (plain && line.empty() && has_entry()) {
                const auto next = static_cast<AnswerTab>((static_cast<int>(tab) + (left ? 3 : 1)) % 4);
                if (next != tab) scroll = 0;
                tab = next;
                break;
            }
            if (left && cursor > 0) cursor = previous_boundary(line, cursor);
            if (!left && cursor < line.size()) cursor += platform::utf8_char_length(line, cursor);
            check_line();
            break;
        }
        case KeyCode::up:
            if (menu_open) {
                step_choice(*this, -1);
            } else if (!recall_list(*this).empty()) {
                if (!recall) {
                    unsent_line = line;
                    recall_at(0);
                } else {
                    recall_at(std::min(*recall + 1, recall_list(*this).size() - 1));
                }
            }
            break;
        case KeyCode::down:
            if (menu_open) {
                step_choice(*this, 1);
            } else if (recall) {
                recall_next();
            } else if (line.empty() && has_entry()) {
                focus = Focus::Answer;
            }
            break;
        case KeyCode::page_up:
        case KeyCode::page_down: {
            const int delta = code == KeyCode::page_up ? -PAGE_ROWS : PAGE_ROWS;
            scroll = static_cast<std::uint16_t>(std::clamp(int{scroll} + delta, 0, int{scroll_max}));
            break;
        }
        case KeyCode::tab:
        case KeyCode::back_tab: {
            const int step = code == KeyCode::tab ? 1 : -1;
            if (completions.empty() && mode == Mode::Query && !menu_open) update_completions(1);
            if (completions.empty()) {
                cycle_focus(step);
            } else if (menu_open) {
                step_choice(*this, step);
            } else {
                menu_open = true;
                accept_completion();
            }
            break;
        }
        case KeyCode::enter: {
            if (menu_open && !completions.empty()) {
                accept_completion();
                break;
            }
            if (waiting) break;
            std::string text(platform::trim_white_space(line));
            if (text.empty()) break;
            line_from_entry = true;
            return submit_line(std::move(text), false);
        }
        case KeyCode::esc:
            if (!completions.empty()) clear_completions(*this);
            break;
        default:
            break;
    }
    return {};
}

}  // namespace tessarin::tui
