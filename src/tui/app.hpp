#pragma once
// The whole state of the full-screen workbench: its parts (the input line,
// the query list, the answer view, the pages over them, the options page),
// each owning its state, keys and drawing, and what they share: the focus,
// the query options, the account and the store. What spans parts (showing
// an entry, recording one, wiping) is done here. Only the run loop's thread
// touches it: handlers change it and return an `Action` for the loop to
// perform; the drawing reads it and keeps only its own bookkeeping in it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "protocol/account.hpp"
#include "protocol/effort.hpp"
#include "protocol/response.hpp"
#include "src/ask/outcome.hpp"
#include "src/cli/args.hpp"
#include "src/ui/appearance.hpp"
#include "src/ui/style.hpp"
#include "src/tui/action.hpp"
#include "src/tui/click.hpp"
#include "src/tui/history_file.hpp"
#include "src/tui/answer_view.hpp"
#include "src/tui/history_entry.hpp"
#include "src/tui/input_line.hpp"
#include "src/tui/options_page.hpp"
#include "src/tui/pages.hpp"
#include "src/tui/query_list.hpp"
#include "src/tui/saved_answers.hpp"
#include "src/tui/store.hpp"
#include "src/tui/workbench.hpp"
#include "term/event.hpp"

namespace tessarin {
struct CliError;
}  // namespace tessarin

namespace tessarin::tui {

/// A notice at the right end of the footer.
struct Notice {
    std::string text{};
    std::chrono::steady_clock::time_point expires{};
    /// A confirmation rather than a problem.
    bool ok = false;
};

struct App : Workbench {
    InputLine input{};
    QueryList list{};
    AnswerView answer{};
    OverlayPages pages{};
    settings::OptionsPage options{};

    // ---- focus and messages
    Focus focus = Focus::Line;
    StoreStats stats{};
    std::optional<Notice> notice{};
    /// A query or ask task is running.
    bool waiting = false;
    /// Registered by the last draw.
    std::vector<ClickRegion> click_regions{};
    /// A history line could not be written, and the person was told.
    bool history_failure_told = false;

    // ---- query options and account
    std::optional<protocol::EffortChoice> effort{};
    std::optional<protocol::EffortChoice> start_effort{};
    bool steps = false;
    bool alternatives_on = false;
    std::uint8_t alternatives = 1;
    bool why = false;
    cli::Detail detail = cli::Detail::full;
    std::optional<protocol::CallerLimits> caller{};
    std::optional<std::string> plan{};
    Store store{};
    /// The credential the requests carry, borrowed from the API client, which
    /// outlives the workbench. Wherever an answer repeats it, it is shown,
    /// copied and kept masked, as the query command prints it.
    std::string_view secret{};

    /// The workbench as it starts: the options of the command line's query
    /// flags, the list panel setting, and one stored entry and recall line per
    /// loaded history record.
    static App make(const cli::QueryFlags& flags, Store store, ui::appearance::AutoSwitch sidebar,
                    std::span<const Record> history = {});

    /// `make` with the history file's records, read only when `ui.history`
    /// is not 0 and the configuration folder is known.
    static App start(const cli::QueryFlags& flags, Store store, ui::appearance::AutoSwitch sidebar);

    /// The options in force for the next query or ask.
    QueryOptions query_options() const;
    /// The flags of a new query or ask: the command line's, with the options
    /// of this run; alternatives only with steps; TeX always.
    cli::QueryFlags request_flags(const cli::QueryFlags& flags) const;
    // ---- what the parts may ask (`Workbench`)
    Focus focused() const override { return focus; }
    void focus_on(Focus part) override { focus = part; }
    void cycle_focus(int step) override;
    bool task_running() const override { return waiting; }
    std::span<const HistoryEntry> entries() const override { return list.entries; }
    const HistoryEntry* shown_entry() const override { return list.shown_entry(); }
    void show_entry(std::size_t index) override;
    void use_entry(std::size_t index) override;
    void keep_line() override { input.line_from_entry = false; }
    void restore_options(const QueryOptions& options) override;
    void forget_selected() override;
    void ask_to_forget_all() override { pages.open_wipe(Overlay::WipeHistory); }
    void close_page() override { pages.overlay.reset(); }
    void turn_tab(int step) override { answer.turn_tab(step); }
    void scroll_answer(int rows) override { answer.scroll_by(rows); }

    /// What the header and the options page call the account's default effort.
    std::string effort_label() const;
    /// The three examples of the first screen.
    std::vector<std::string> examples(bool ask) const;
    /// Puts `entry` into the list in place of one of the same text and kind,
    /// keeps the list within max(`history_limit`, 200), and shows it.
    std::size_t insert_entry(HistoryEntry entry);
    /// Appends the entry's history line, when it has one, and inserts it.
    std::size_t record_entry(HistoryEntry entry);
    /// Appends `record` to the history file; the first failure of the run is
    /// told in a notice with its reason.
    void append_history(const Record& record);
    /// Finishes the running ask of `question` and appends its history line.
    void persist_entry(std::string_view question);
    /// Ends the running ask of `question` with `error`.
    void finish_ask(std::string_view question, const CliError& error);
    /// Appends a click region of the frame being drawn.
    void add_click_region(ClickTarget target, const term::Rect& area);
    /// Selects in the list once it gains the focus.
    void show_first_visible();
    /// The wheel at a cell: the list under it, else the answer.
    void scroll_wheel(std::uint16_t column, std::uint16_t row, int delta);
    /// Confirms the wipe dialog that is shown.
    void wipe();
    /// Shows a notice for 3 seconds.
    void show_notice(std::string text, bool ok);

    // ---- the events the run loop routes here
    /// A key: the keys that work everywhere, the open page's, the
    /// workbench's own, then the part with the focus.
    Action key(const term::KeyEvent& key);
    /// A press of the left button on the region under it (the last
    /// registered wins), or `turns` turns of the wheel at its cell.
    Action mouse(const term::MouseEvent& mouse, int turns, std::chrono::steady_clock::time_point now);
    /// Pasted text, its controls made spaces and trimmed, into the line.
    void paste(std::string_view text);

private:
    std::optional<Action> global_key(const term::KeyEvent& key, bool ctrl, bool alt);
    std::optional<Action> workbench_key(const term::KeyEvent& key, bool ctrl, bool alt);
    /// The list page, or the focus on the list panel.
    void toggle_list();
    /// The other mode, as the options page's first row steps it.
    void switch_mode();
};

/// Builds the function names that the completions of the line match against
/// (once per run, and thread-safe), so that the first word typed does not
/// wait for them.
void prepare_completions();

}  // namespace tessarin::tui
