#pragma once
// What a part of the workbench may ask of the workbench. Each part (the input
// line, the query list, the answer view, the pages, the options page) owns
// its state and answers the events routed to it; whatever reaches past its
// own state it asks through this narrow interface, never through the whole
// `App`, so that a part knows none of its siblings. The `App` implements it.

#include <cstddef>
#include <cstdint>
#include <span>

#include "src/tui/history_entry.hpp"

namespace tessarin::tui {

/// Who takes the keys.
enum class Focus : std::uint8_t { Line, Answer, List };

class Workbench {
public:
    /// The part that takes the keys.
    virtual Focus focused() const = 0;
    virtual void focus_on(Focus part) = 0;
    /// Moves the focus among the reachable parts by `step` (+1 or -1).
    virtual void cycle_focus(int step) = 0;
    /// A query or ask is running.
    virtual bool task_running() const = 0;

    /// The entries of the list, oldest first.
    virtual std::span<const HistoryEntry> entries() const = 0;
    /// The shown entry; null when nothing is shown.
    virtual const HistoryEntry* shown_entry() const = 0;
    /// Shows entry `index`, read back from its saved answer when it has one,
    /// without touching the line.
    virtual void show_entry(std::size_t index) = 0;
    /// Shows entry `index` and puts its text on the line.
    virtual void use_entry(std::size_t index) = 0;
    /// The line no longer counts as taken from the list.
    virtual void keep_line() = 0;
    /// Takes the options an entry was sent with as those of the next query.
    virtual void restore_options(const QueryOptions& options) = 0;
    /// Forgets the shown entry: its history lines, saved answers and recall lines.
    virtual void forget_selected() = 0;
    /// Opens the dialog that asks before every entry is forgotten.
    virtual void ask_to_forget_all() = 0;
    /// Closes the page that is open, if any.
    virtual void close_page() = 0;

    /// Turns the answer's tab: the next (+1) or the one before (-1).
    virtual void turn_tab(int step) = 0;
    /// Scrolls the answer by `rows`, held within what it shows.
    virtual void scroll_answer(int rows) = 0;

protected:
    Workbench() = default;
    Workbench(const Workbench&) = default;
    Workbench(Workbench&&) = default;
    Workbench& operator=(const Workbench&) = default;
    Workbench& operator=(Workbench&&) = default;
    ~Workbench() = default;
};

}  // namespace tessarin::tui
