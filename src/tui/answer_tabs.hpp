#pragma once
// What the four tabs of the answer view say about one entry, and the plain
// text a copy of a tab takes. Pure functions of the entry, the tab, a width
// and the look: nothing here draws or waits.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "src/tui/draw_helpers.hpp"
#include "src/tui/history_entry.hpp"
#include "src/ui/rich_answer.hpp"
#include "term/style.hpp"

namespace tessarin::tui {

/// The tabs of the answer view, in their order.
enum class AnswerTab : std::uint8_t { Result, Steps, TeX, Details };

/// The lines' texts as a person copies them off the screen: each line's runs
/// joined, trailing white space removed, the lines joined by "\n".
std::string lines_to_plain_text(std::span<const term::TextLine> lines);

namespace view {

/// The rendered title of tab `tab`; an ask's second tab lists its queries.
std::string tab_titles(bool ask, AnswerTab tab);

/// What y copies from tab `tab` of `entry`; none when that is empty.
std::optional<std::string> copy_text(const HistoryEntry& entry, AnswerTab tab);

/// Whether the second tab of `entry` has nothing to show: a query answer
/// without steps, an ask that made no engine query, a stored entry.
bool second_tab_empty(const HistoryEntry& entry);

/// The lines of tab `tab` of `entry` at `width`; with `show_query` the query
/// (or question) stands above the answer.
/// Where an ask's answer text repeats `secret`, it shows the mask.
std::vector<term::TextLine> tab_body(const HistoryEntry& entry, AnswerTab tab, std::uint16_t width, bool show_query,
                                     const Appearance& look, std::string_view secret = {});

/// The pieces of an ask's Result tab, which the answer view also builds one
/// at a time while the text streams in. The question above the answer (with
/// `show_query`) and an empty line.
std::vector<term::TextLine> ask_head_lines(const HistoryEntry& entry, bool show_query, const Appearance& look);

/// A piece of an ask's answer text as shown, one line per line: cleaned, the
/// credential masked (with `cut`, also a start of it at the piece's end,
/// where the stream may have cut it), TeX converted while typesetting is on.
/// Pieces that end at a line feed read alike apart and together, unless
/// display mathematics stays open in one: `settled` says whether it does not.
std::vector<term::TextLine> ask_text_lines(std::string_view piece, bool cut, std::string_view secret,
                                           const Appearance& look, bool* settled = nullptr);

/// What follows the answer text: the progress word while no text came, the
/// card of the answered query, the error or the progress word, the notice.
/// `before`: lines stand above these.
void ask_tail_lines(const HistoryEntry& entry, const ask::AskOutcome& outcome, std::uint16_t width, bool has_text,
                    bool before, const Appearance& look, std::vector<term::TextLine>& lines);

/// The dimmed query above an answer and one empty line; nothing when `show`
/// is off or the query is blank.
std::vector<term::TextLine> query_lines(std::string_view query, std::uint16_t width, bool show, const Appearance& look);

/// The Details tab of a query answer.
std::vector<term::TextLine> details_lines(const HistoryEntry& entry, const protocol::QueryResponse& response,
                                          const Appearance& look);

/// The non-empty blocks of a rich page, one empty line between two.
std::vector<term::TextLine> rich_lines(const ui::RichAnswer& page);

/// Appends an empty line and the entry's usage notice, muted, when it has one.
void notice_lines(const HistoryEntry& entry, std::vector<term::TextLine>& lines, const Appearance& look);

}  // namespace view

namespace answer {

/// The ask's answer card: question, status, number of queries, and the cost
/// and limit note once the usage came.
std::vector<term::TextLine> draw_ask_card(const HistoryEntry& entry, const ask::AskOutcome& outcome,
                                          const view::Appearance& look);

/// The engine queries of an ask, each with what it returned.
std::vector<term::TextLine> draw_queries_tab(const ask::AskOutcome& outcome, const view::Appearance& look);

}  // namespace answer
}  // namespace tessarin::tui
