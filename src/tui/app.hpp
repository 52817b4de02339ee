#pragma once
// The whole state of the full-screen workbench. Only the run loop's thread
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
#include "src/tui/input_line.hpp"
#include "src/tui/options_page.hpp"
#include "src/tui/saved_answers.hpp"
#include "src/tui/store.hpp"
#include "term/event.hpp"

namespace tessarin {
struct CliError;
}  // namespace tessarin

namespace tessarin::tui {

/// Who takes the keys.
enum class Focus : std::uint8_t { Line, Answer, List };
/// The page drawn over the workbench.
enum class Overlay : std::uint8_t { WipeHistory, WipeAnswers, Help, Usage, Options, ListPage };
enum class AnswerTab : std::uint8_t { Result, Steps, TeX, Details };

/// The options a query or ask is sent with, as the workbench holds them.
struct QueryOptions {
    std::optional<protocol::EffortChoice> effort{};
    bool alternatives_on = false;
    std::uint8_t alternatives = 1;
    bool steps = false;
    bool why = false;
    cli::Detail detail = cli::Detail::full;

    /// The options of the command line; alternatives only together with steps.
    static QueryOptions from_flags(const cli::QueryFlags& flags);

    bool operator==(const QueryOptions&) const = default;
};

/// One line of a failure; the first is the error's message.
struct FailureLine {
    std::string text{};
    bool is_message = false;
    bool operator==(const FailureLine&) const = default;
};

/// What is known of an entry's answer.
struct EntryOutcome {
    struct Answer {
        std::unique_ptr<protocol::QueryResponse> response{};
    };
    struct Failed {
        std::vector<FailureLine> lines{};
    };
    /// Read from history.jsonl; the answer itself is not loaded.
    struct Stored {
        std::string preview{};
        protocol::Status status = protocol::Status::unknown;
    };
    /// Running or finished.
    struct Ask {
        std::unique_ptr<ask::AskOutcome> outcome{};
    };

    using Variant = std::variant<Answer, Failed, Stored, Ask>;
    Variant value = Stored{};
};

/// One row of the query list.
struct HistoryEntry {
    std::string query{};
    /// The saved-answer key, when the answer was saved or read back.
    std::optional<std::string> key{};
    /// The words of the usage notice that came with the answer.
    std::optional<std::string> notice{};
    EntryOutcome outcome{};
    /// Unix seconds when the entry was made (of a read-back answer: when it was saved).
    std::uint64_t at = 0;
    QueryOptions options{};
    /// Read from a saved answer, so nothing was charged.
    bool from_saved = false;
    bool ask = false;

    /// The entry of a query or ask that failed with `error`, made at `now`.
    static HistoryEntry failed(std::string query, const CliError& error, const QueryOptions& options,
                               std::uint64_t now);
    /// The entry of a loaded history record.
    static HistoryEntry stored(const Record& record, const QueryOptions& options);
    /// The history line of the entry; none while there is nothing to store
    /// (a stored entry, an ask still running).
    std::optional<Record> to_record() const;
    /// The one-line preview of the list rows, the search and the history file.
    std::string preview() const;
};

/// The fewest entries the list keeps, whatever `ui.history` says.
inline constexpr std::size_t MIN_LIST_ENTRIES = 200;

/// The most characters of a preview in a history line.
inline constexpr std::size_t PREVIEW_CHARS = 120;

/// A notice at the right end of the footer.
struct Notice {
    std::string text{};
    std::chrono::steady_clock::time_point expires{};
    /// A confirmation rather than a problem.
    bool ok = false;
};

/// The workbench state.
struct App {
    InputLine input{};

    // ---- the query list and the answer view
    /// Oldest first.
    std::vector<HistoryEntry> entries{};
    /// The entry whose answer is shown, also the list's selection.
    std::optional<std::size_t> shown{};
    std::string search{};
    std::size_t list_scroll = 0;
    bool follow_selection = true;
    std::optional<std::pair<std::chrono::steady_clock::time_point, std::size_t>> last_click{};
    /// `ui.sidebar`: none for automatic.
    std::optional<bool> panel{};
    /// Set by the drawing: the list panel was drawn in the last frame.
    bool panel_shown = false;
    AnswerTab tab = AnswerTab::Result;
    std::uint16_t scroll = 0;
    /// Set by the drawing.
    std::uint16_t scroll_max = 0;

    // ---- focus, pages and messages
    Focus focus = Focus::Line;
    std::optional<Overlay> overlay{};
    /// Where a wipe dialog returns to (`Options` or `ListPage`).
    std::optional<Overlay> overlay_back{};
    std::vector<ui::TextLine> usage_lines{};
    settings::OptionsPage options{};
    StoreStats stats{};
    std::optional<Notice> notice{};
    /// A query or ask task is running.
    bool waiting = false;
    /// Registered by the last draw.
    std::vector<ClickRegion> click_regions{};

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
    /// Moves the focus among the reachable parts by `step` (+1 or -1).
    void cycle_focus(int step);
    /// A key while the answer has the focus.
    Action answer_key(term::KeyCode code, char32_t ch, bool ctrl, bool alt);
    /// Takes the options an entry was sent with as those of the next query.
    void restore_options(const QueryOptions& options);
    /// What the header and the options page call the account's default effort.
    std::string effort_label() const;
    /// The three examples of the first screen.
    std::vector<std::string> examples(bool ask) const;
    /// A key while the list panel has the focus.
    Action history_key(term::KeyCode code, char32_t ch, bool ctrl, bool alt);
    /// A key over the list page.
    Action list_key(term::KeyCode code, char32_t ch, bool ctrl, bool alt);
    /// Shows entry `index` and puts its text on the line.
    void use_entry(std::size_t index);
    /// Shows entry `index`, read back from its saved answer when it has one,
    /// without touching the line.
    void show_entry(std::size_t index);
    /// Selects the visible entry `step` rows further down, held within the list.
    void move_selection(long step);
    /// Keeps the selection among the visible entries after the search changed.
    void reselect_visible();
    /// Puts `entry` into the list in place of one of the same text and kind,
    /// keeps the list within max(`history_limit`, 200), and shows it.
    std::size_t insert_entry(HistoryEntry entry);
    /// Appends the entry's history line, when it has one, and inserts it.
    std::size_t record_entry(HistoryEntry entry);
    /// Finishes the running ask of `question` and appends its history line.
    void persist_entry(std::string_view question);
    /// Ends the running ask of `question` with `error`.
    void finish_ask(std::string_view question, const CliError& error);
    /// Forgets the shown entry: its history lines of the same text, their
    /// saved answers and its recall lines.
    void forget_selected();
    /// The indices of the entries the search lets through, newest first.
    std::vector<std::size_t> visible_entries() const;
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
    /// What y copies from tab `tab` of `entry`; none when that is empty.
    static std::optional<std::string> copy_text(const HistoryEntry& entry, AnswerTab tab);
};

/// Unix seconds now; 0 before 1970.
std::uint64_t unix_now();

/// Builds the function names that the completions of the line match against
/// (once per run, and thread-safe), so that the first word typed does not
/// wait for them.
void prepare_completions();

}  // namespace tessarin::tui
