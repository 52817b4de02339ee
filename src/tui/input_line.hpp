#pragma once
// The workbench's input line: the text and cursor of each mode, recall of
// earlier texts, the live check with its signature help, and the completion
// menu. It takes the keys while the line has the focus; what a key does
// beyond the line (show an entry, turn the answer's tab, move the focus) it
// asks of the `Workbench` it is given. `view::draw_input` draws it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assist/completion.hpp"
#include "protocol/wire_diagnostic.hpp"
#include "src/tui/action.hpp"
#include "src/tui/workbench.hpp"
#include "term/event.hpp"

namespace tessarin::assist {
struct SignatureHelp;
}

namespace tessarin::tui {

/// What Enter sends.
enum class Mode : std::uint8_t { Query, Ask };

/// One item of the completion menu: the local assistant's candidate.
using assist::CompletionItem;

struct InputLine {
    std::string line{};
    /// A byte offset in `line`, on a character boundary.
    std::size_t cursor = 0;
    Mode mode = Mode::Query;
    /// The line of the other mode, swapped in when the mode changes.
    std::string other_line{};
    /// The line holds the shown entry's query: a typed character replaces it.
    bool line_from_entry = false;
    /// Oldest first.
    std::vector<std::string> query_recall{};
    std::vector<std::string> ask_recall{};
    /// While recalling: how far back, 0 being the newest.
    std::optional<std::size_t> recall{};
    std::string unsent_line{};
    /// At most 6 items.
    std::vector<CompletionItem> completions{};
    std::size_t completion_choice = 0;
    bool menu_open = false;
    std::vector<protocol::Diagnostic> diagnostics{};
    /// The documented call under the cursor; null when none.
    std::shared_ptr<const assist::SignatureHelp> signature{};
    /// While set, `check_line` only notes that the line needs its check: the
    /// loop sets it for a burst of typed characters, whose findings and
    /// completions are those of the last one, and settles before it reads or
    /// draws the line again.
    bool check_deferred = false;
    bool check_due = false;

    /// A key for the line editor.
    Action edit_line(Workbench& bench, term::KeyCode code, char32_t ch, bool ctrl, bool alt);
    /// Inserts `ch` at the cursor, which moves after it.
    void insert_at_cursor(char32_t ch);
    /// Where Ctrl-W starts deleting.
    std::size_t word_start() const;
    /// The word being typed: the word characters that end at the cursor.
    std::string_view completion_word_start() const;
    /// Recalls the text `n` steps back in the mode's recall list (0 the
    /// newest), and shows the newest entry of that text.
    void recall_at(Workbench& bench, std::size_t n);
    /// Down while recalling: one step forward, or back to the unsent line.
    void recall_next(Workbench& bench);
    /// Runs the local check of the line again.
    void check_line();
    /// Runs a check that `check_deferred` put off.
    void settle_line();
    /// The completion menu for a word of at least `min_chars` characters.
    void update_completions(std::size_t min_chars);
    /// Puts the chosen completion into the line.
    void accept_completion();
    /// Closes the completion menu and forgets its items.
    void clear_completions();
    /// F5: the line, or the shown entry's text in its mode when the line is
    /// empty, sent again, never from a saved answer; nothing while a query
    /// or ask is running.
    Action send_again(Workbench& bench);
    /// Records `text` for recall and gives the action that sends (or asks) it.
    Action submit_line(std::string text, bool again);
    /// Puts an entry's text on the line, in the entry's mode.
    void show_entry_text(Mode entry_mode, const std::string& text);
    /// Empties the line (Ctrl-C).
    void clear_line();
    /// The other mode, with the line it kept.
    void switch_mode();
    /// Puts pasted text, already cleaned of controls, at the cursor.
    void paste(std::string_view text);
    /// A click on the line: the cursor goes to the character under `column`
    /// (counted from the line's first character).
    void click_at(std::size_t column);
    /// Up (`step` -1) or Down (+1) while the menu is shown: opens it on the
    /// last or the first item, or moves the choice round the items.
    void choose_by_key(int step);
    /// A click on an example of the first screen: `text` becomes the line,
    /// the person's to edit, with the cursor at its end and no menu.
    void take_example(std::string text);
    /// A click on completion `index` of the menu puts it into the line.
    void choose_completion(std::size_t index);
    /// The recall list of the mode in force.
    std::vector<std::string>& recall_list();
};

}  // namespace tessarin::tui
