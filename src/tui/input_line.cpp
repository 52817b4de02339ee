/*
 * Edits the line of a query or a question and keeps what depends on it in step: findings,
 * signature help, completions and the place in the recall list. `edit_line` takes a key and either
 * changes text and cursor or passes the key on to the workbench, which owns the answer, the focus
 * and the entries. Changes are followed by a check, usually through `check_line`; while checks are
 * deferred it only notes that one is due, and `settle_line` makes up for it. Sending runs nothing
 * itself but returns an action for the caller to carry out. The cursor is a byte offset, so moves
 * and deletions go by whole UTF-8 characters.
 */
#include "src/tui/input_line.hpp"

#include <algorithm>
#include <span>

#include "assist/completion.hpp"
#include "assist/names.hpp"
#include "assist/signature_help.hpp"
#include "platform/utf8_text.hpp"
#include "l10n/render.hpp"
#include "src/checker/check_bridge.hpp"
#include "src/ui/alphabetic.hpp"
#include "term/width.hpp"

namespace tessarin::tui {

namespace {

using term::KeyCode;

/// Longer lines are neither checked nor completed: every key would wait for them.
constexpr std::size_t MAX_CHECKED_BYTES = 4096;
constexpr std::size_t MAX_COMPLETIONS = 6;
constexpr int PAGE_ROWS = 8;

// The dot belongs to the word, so `2.5` is one word both for completion and for deleting with
// Ctrl+W.
bool is_word_char(char32_t c) { return c == U'.' || c == U'_' || ui::is_alphanumeric(c); }

// A name never starts with a digit: a word that does is a number (`12`,
// `2.5`), and whatever the assistant offered for it would be appended to it.
bool starts_a_number(std::string_view word) {
    if (word.empty()) return false;
    std::size_t pos = 0;
    const char32_t first = platform::decode_utf8_lossy(word, pos);
    // What is alphanumeric without being alphabetic is taken for a digit.
    return ui::is_alphanumeric(first) && !ui::is_alphabetic(first);
}

// The start of the character that ends at `pos` (a boundary above 0); a stray
// byte counts as a character of its own, as the decoder reads it.
std::size_t previous_boundary(std::string_view text, std::size_t pos) {
    // At most three continuation bytes are stepped over, since a UTF-8 character has no more than
    // four bytes.
    std::size_t start = pos - 1;
    while (start > 0 && pos - start < 4 && platform::is_continuation_byte(static_cast<unsigned char>(text[start])))
        --start;
    // The place found counts only when the character there ends exactly at `pos`. For the bytes C3
    // A9 A9 and `pos` 3 the walk reaches byte 0, whose character ends at 2, so the last byte
    // stands alone and 2 is returned.
    if (start + platform::utf8_char_length(text, start) != pos) return pos - 1;
    return start;
}

// Gives the character and, in `start`, where it begins, so that a caller can go on backwards from
// there; `pos` must be above 0.
char32_t char_before(std::string_view text, std::size_t pos, std::size_t& start) {
    start = previous_boundary(text, pos);
    std::size_t at = start;
    return platform::decode_utf8_lossy(text, at);
}

// Where the word characters that end at `end` begin.
std::size_t word_run_start(std::string_view text, std::size_t end) {
    // When the character before `end` is no word character the loop stops at once and `end` comes
    // back unchanged, which callers read as an empty word.
    while (end > 0) {
        std::size_t start = 0;
        if (!is_word_char(char_before(text, end, start))) break;
        end = start;
    }
    return end;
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
        // Both halves of a wide character lead to its start: when it covers columns 1 and 2 behind
        // a one-byte letter, targets 1 and 2 both give byte 1. A target beyond the text gives the
        // end of the line.
        if (columns > target) return pos;
        pos = next;
    }
    return line.size();
}

bool is_bare(const CompletionItem& item) { return item.kind != assist::CompletionKind::Function; }

// Questions, blank lines and overlong lines are not checked; `check_line` uses the same test to
// decide whether completions may be offered.
bool checks(const InputLine& input) {
    return input.mode == Mode::Query && input.line.size() <= MAX_CHECKED_BYTES &&
           !platform::trim_white_space(input.line).empty();
}

// The checker's findings and the signature help of the line as it stands; a
// checker that cannot run leaves no findings and says nothing.
void check_and_help(InputLine& input) {
    // Both are cleared before the test, so that a line that is not checked does not keep the
    // findings of the one before it.
    input.diagnostics.clear();
    input.signature.reset();
    if (!checks(input)) return;
    if (auto report = checker::run_checker(input.line)) input.diagnostics = std::move(report->diagnostics);
    // The help depends on the cursor as well as on the text, which is why keys that only move the
    // cursor also lead to a new check.
    if (auto help = assist::signature_help(input.line, input.cursor, assist::Language::English))
        input.signature = std::make_shared<const assist::SignatureHelp>(std::move(*help));
}

}  // namespace

// Surrogates and values above U+10FFFF are dropped too, having no UTF-8 form. The cursor moves on
// by the bytes written, so by 2 for `é`.
void InputLine::insert_at_cursor(char32_t ch) {
    // Controls never enter the line: they would reach the checker and the service unseen.
    if (ch < 0x20 || (ch >= 0x7F && ch <= 0x9F) || (ch >= 0xD800 && ch <= 0xDFFF) || ch > 0x10FFFF) return;
    std::string bytes;
    platform::append_utf8(bytes, ch);
    cursor = std::min(cursor, line.size());
    line.insert(cursor, bytes);
    cursor += bytes.size();
}

// White space before the cursor is skipped first. If no word ends there, the single character
// before it is taken: with the cursor at the end of `sin(x) ` the result is 5, the place of the
// closing parenthesis.
std::size_t InputLine::word_start() const {
    const std::string_view before = platform::trim_white_space_end(std::string_view(line).substr(0, cursor));
    if (before.empty()) return 0;
    const std::size_t start = word_run_start(before, before.size());
    if (start < before.size()) return start;
    return previous_boundary(before, before.size());
}

// Gives the text of the word that ends at the cursor, not an offset; it is empty right after a
// character that belongs to no word. The view points into `line` and does not outlast a change to
// it.
std::string_view InputLine::completion_word_start() const {
    const std::string_view before = std::string_view(line).substr(0, std::min(cursor, line.size()));
    return before.substr(word_run_start(before, before.size()));
}

// While `check_deferred` is set, findings, help and completions stay as they were and only
// `check_due` is noted. Otherwise all are brought up to date, with completions offered from two
// typed characters on.
void InputLine::check_line() {
    check_due = check_deferred;
    if (check_due) return;
    check_and_help(*this);
    if (!checks(*this)) {
        clear_completions();
        return;
    }
    update_completions(2);
}

void prepare_completions() { (void)assist::completion_names(); }

void InputLine::settle_line() {
    if (!check_due) return;
    // The flag must go before the call, or `check_line` would merely note the check as due again.
    // When none is due, the early return leaves the deferral in force.
    check_deferred = false;
    check_line();
}

void InputLine::update_completions(std::size_t min_chars) {
    completion_choice = 0;
    const std::string_view word = completion_word_start();
    if (platform::count_chars(word) < min_chars || starts_a_number(word)) {
        completions.clear();
        return;
    }
    completions = assist::complete_input(line, cursor, assist::Language::English);
    if (completions.size() > MAX_COMPLETIONS) completions.resize(MAX_COMPLETIONS);
    // A sole item that is already typed in full is not offered.
    if (completions.size() == 1 && completions.front().label == word) completions.clear();
}

void InputLine::accept_completion() {
    if (completion_choice >= completions.size()) return;
    const CompletionItem item = completions[completion_choice];
    // The range is held within the line, with its end never before its start, so that the
    // replacement stays inside the text.
    const std::size_t start = std::min<std::size_t>(item.replace_start, line.size());
    const std::size_t end = std::clamp<std::size_t>(item.replace_end, start, line.size());
    std::string text = item.label;
    // A function gets its opening parenthesis unless one follows already: completing `si` gives
    // `sin(`, while `si(x)` becomes `sin(x)` with the cursor before the parenthesis.
    if (!is_bare(item) && (end >= line.size() || line[end] != '(')) text += '(';
    line.replace(start, end - start, text);
    cursor = start + text.size();
    recall.reset();
    line_from_entry = false;
    clear_completions();
    // `check_line` is not used here, since it would look up completions again and reopen the list
    // just closed; this check also runs while checks are deferred.
    check_and_help(*this);
}

Action InputLine::submit_line(std::string text, bool again) {
    std::vector<std::string>& list = recall_list();
    // A text sent before moves to the end of the list instead of standing in it twice, so the end
    // is always the latest one sent.
    std::erase(list, text);
    list.push_back(text);
    recall.reset();
    unsent_line.clear();
    clear_completions();
    // `mode` picks both the recall list and the kind of action, so it has to be right before this
    // method is called. `again` has a meaning for queries only.
    if (mode == Mode::Ask) return Action{Action::Ask{std::move(text)}};
    return Action{Action::Query{std::move(text), again}};
}

std::vector<std::string>& InputLine::recall_list() { return mode == Mode::Ask ? ask_recall : query_recall; }

void InputLine::clear_completions() {
    completions.clear();
    completion_choice = 0;
    menu_open = false;
}

void InputLine::show_entry_text(Mode entry_mode, const std::string& text) {
    mode = entry_mode;
    line = text;
    cursor = line.size();
    // With this set, the next typed character or paste replaces the text, while deleting or moving
    // the cursor clears the flag and goes on with the text as it stands.
    line_from_entry = true;
    recall.reset();
    completions.clear();
    check_line();
}

void InputLine::clear_line() {
    line.clear();
    cursor = 0;
    recall.reset();
    menu_open = false;
    check_line();
}

void InputLine::switch_mode() {
    mode = mode == Mode::Query ? Mode::Ask : Mode::Query;
    // Each mode keeps its own text, and the swap brings back the one left there earlier. The
    // recall place and the unsent line belong to the list of the mode being left, so they are
    // dropped.
    std::swap(line, other_line);
    cursor = line.size();
    recall.reset();
    unsent_line.clear();
    line_from_entry = false;
    menu_open = false;
    check_line();
}

void InputLine::paste(std::string_view text) {
    if (line_from_entry) {
        line.clear();
        cursor = 0;
        line_from_entry = false;
    }
    cursor = std::min(cursor, line.size());
    line.insert(cursor, text);
    cursor += text.size();
    recall.reset();
    menu_open = false;
    check_line();
}

void InputLine::click_at(std::size_t column) {
    line_from_entry = false;
    cursor = offset_at_column(line, column);
    check_line();
    // This has to follow the check, which may just have filled the list: placing the cursor with
    // the mouse offers no completions.
    completions.clear();
}

void InputLine::choose_by_key(int step) {
    const auto n = static_cast<long>(completions.size());
    if (n == 0) return;
    if (!menu_open) {
        // Nothing is marked yet: Down marks the first item, Up the last.
        menu_open = true;
        completion_choice = step > 0 ? 0 : static_cast<std::size_t>(n - 1);
        return;
    }
    // Adding `n` before the second remainder keeps the result from going negative: with 3 items,
    // Up from item 0 gives -1, then 2, the last item.
    completion_choice = static_cast<std::size_t>(((static_cast<long>(completion_choice) + step) % n + n) % n);
}

void InputLine::take_example(std::string text) {
    line = std::move(text);
    cursor = line.size();
    line_from_entry = false;
    recall.reset();
    check_line();
    clear_completions();
}

void InputLine::choose_completion(std::size_t index) {
    completion_choice = index;
    menu_open = true;
    accept_completion();
}

void InputLine::recall_at(Workbench& bench, std::size_t n) {
    const std::vector<std::string>& list = recall_list();
    if (n >= list.size()) return;
    line_from_entry = false;
    // `n` counts back from the latest text: in a list of five, 0 is index 4 and 4 is index 0.
    line = list[list.size() - 1 - n];
    cursor = line.size();
    recall = n;
    check_line();
    // Clearing after the check keeps the list empty, so that the next Up or Down goes on through
    // the recalled texts and does not land in the completion menu.
    clear_completions();
    const bool ask = mode == Mode::Ask;
    const std::span<const HistoryEntry> entries = bench.entries();
    // The search runs from the newest entry back and wants both the text and the kind to match. If
    // none does, the line is recalled all the same and the answer on show stays.
    for (std::size_t i = entries.size(); i-- > 0;) {
        const HistoryEntry& entry = entries[i];
        if (entry.query != line || entry.ask != ask) continue;
        bench.show_entry(i);
        // Showing may have read the entry's saved answer back, and its options with it.
        const HistoryEntry& shown = bench.entries()[i];
        // A history record holds no options, so an entry still in its stored form has none of its
        // own to bring back.
        if (!std::holds_alternative<EntryOutcome::Stored>(shown.outcome.value)) bench.restore_options(shown.options);
        break;
    }
}

void InputLine::recall_next(Workbench& bench) {
    if (!recall) return;
    if (*recall > 0) return recall_at(bench, *recall - 1);
    recall.reset();
    line_from_entry = false;
    // Stepping past the latest text puts back what was being typed when the recall began.
    line = std::move(unsent_line);
    unsent_line.clear();
    cursor = line.size();
    check_line();
}

Action InputLine::send_again(Workbench& bench) {
    if (bench.task_running()) return {};
    std::string text(platform::trim_white_space(line));
    // Only a blank line falls back on the shown entry. Its mode is taken over as well, since
    // `submit_line` chooses the list and the action by it.
    if (const HistoryEntry* entry = bench.shown_entry(); text.empty() && entry) {
        text = entry->query;
        mode = entry->ask ? Mode::Ask : Mode::Query;
    }
    if (text.empty()) return {};
    return submit_line(std::move(text), true);
}

Action InputLine::edit_line(Workbench& bench, KeyCode code, char32_t ch, bool ctrl, bool alt) {
    // Kept before the switch clears the flag, because a typed character still has to know whether
    // it replaces a sent text.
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
    // Changes to the text end the recall and close the menu; cursor moves call `check_line` alone
    // and so keep the place in the recall list.
    const auto every_edit = [this] {
        recall.reset();
        menu_open = false;
        check_line();
    };
    const auto has_entry = [&bench] { return bench.shown_entry() != nullptr; };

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
            // Only ASCII capitals are folded, so that the shortcuts work the same with Shift or
            // Caps Lock.
            const char32_t lower = ch >= U'A' && ch <= U'Z' ? ch - U'A' + U'a' : ch;
            if (lower == U'a') {
                cursor = 0;
                check_line();
            } else if (lower == U'e') {
                cursor = line.size();
                check_line();
            } else if (lower == U'u') {
                // Only the part before the cursor goes; what stands behind it is kept.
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
                bench.turn_tab(left ? -1 : 1);
                break;
            }
            if (left && cursor > 0) cursor = previous_boundary(line, cursor);
            if (!left && cursor < line.size()) cursor += platform::utf8_char_length(line, cursor);
            check_line();
            break;
        }
        case KeyCode::up:
            // An offered completion takes the arrow keys ahead of the recall, even while nothing
            // in the menu is marked.
            if (!completions.empty()) {
                choose_by_key(-1);
            } else if (!recall_list().empty()) {
                if (!recall) {
                    // Must be saved before `recall_at` overwrites the line, for `recall_next` puts
                    // it back from here.
                    unsent_line = line;
                    recall_at(bench, 0);
                } else {
                    // At the oldest text the place is held, so further presses show that one
                    // again.
                    recall_at(bench, std::min(*recall + 1, recall_list().size() - 1));
                }
            }
            break;
        case KeyCode::down:
            if (!completions.empty()) {
                choose_by_key(1);
            } else if (recall) {
                recall_next(bench);
            } else if (line.empty() && has_entry()) {
                bench.focus_on(Focus::Answer);
            }
            break;
        case KeyCode::page_up:
        case KeyCode::page_down: {
            const int delta = code == KeyCode::page_up ? -PAGE_ROWS : PAGE_ROWS;
            bench.scroll_answer(delta);
            break;
        }
        case KeyCode::tab:
        case KeyCode::back_tab: {
            const int step = code == KeyCode::tab ? 1 : -1;
            // Tab asks for completions from one character on, where typing alone waits for two; if
            // there are still none, the key moves the focus instead.
            if (completions.empty() && mode == Mode::Query && !menu_open) update_completions(1);
            if (completions.empty()) {
                bench.cycle_focus(step);
            } else {
                // The chosen item; with the menu closed, the first.
                if (!menu_open) completion_choice = 0;
                accept_completion();
            }
            break;
        }
        case KeyCode::enter: {
            // Enter accepts only from a menu that was opened by key. A list that is merely on show
            // does not keep the line from being sent.
            if (menu_open && !completions.empty()) {
                accept_completion();
                break;
            }
            if (bench.task_running()) break;
            std::string text(platform::trim_white_space(line));
            if (text.empty()) break;
            // The text stays in the box after sending, and this mark makes the next typed
            // character start a new line. While a task runs, Enter leaves everything as it was.
            line_from_entry = true;
            return submit_line(std::move(text), false);
        }
        case KeyCode::esc:
            if (!completions.empty()) clear_completions();
            break;
        default:
            break;
    }
    return {};
}

}  // namespace tessarin::tui
