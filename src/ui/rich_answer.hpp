#pragma once

// The rich answer card: a status line, the result typeset in two dimensions
// when that is allowed, aligned label rows (TeX, cost, methods, check), the
// derivation and the notes. Built from the terminal-safe copy of a response;
// it cleans no text itself and prints nothing.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assist/render/query_text.hpp"
#include "protocol/response.hpp"
#include "src/ui/style.hpp"

namespace tessarin::ui {

/// The card as four lists of lines, any of them possibly empty.
struct RichAnswer {
    /// The result: one line, or the rows of its two-dimensional picture, an
    /// empty line and the result on one line.
    std::vector<TextLine> result;
    /// The status, error and heavy-cost lines, then the label rows.
    std::vector<TextLine> summary;
    /// The derivation, section after section.
    std::vector<TextLine> derivation;
    /// The labelled notes as rows, then the other derivation notes.
    std::vector<TextLine> notes;
};

/// The four lists of the card, in the order they are printed.
enum class CardPart : std::uint8_t { result, summary, derivation, notes };

/// Takes each line of a card with the list it belongs to.
using CardSink = std::function<void(CardPart, TextLine&&)>;

/// The lines of `rich_answer`, each given to `line` as soon as it is made,
/// list after list: the derivation is never held whole (its labelled notes,
/// which must be aligned, wait for the notes).
void write_rich_answer(const protocol::QueryResponse& response, const assist::RenderOptions& options, bool math,
                       std::uint16_t width, const assist::AnswerLists* lists, const CardSink& line);

/// The card of `response`. `math` allows the result and the expressions of
/// the derivation to be typeset; `width` is the answer width in columns.
/// `lists`, when given, holds the answer's long lists in place of the
/// response's (then empty) ones.
RichAnswer rich_answer(const protocol::QueryResponse& response, const assist::RenderOptions& options, bool math,
                       std::uint16_t width, const assist::AnswerLists* lists = nullptr);

/// The label of an answer field ("query", "result", "tex", "cost", "status",
/// "error", "methods", "check", "notes"); every other key is "steps".
std::string field_label(std::string_view key);

/// The lines of the printed card: the top margin of the look's density, the
/// non-empty lists with one empty line between them, every line indented by
/// the density's indentation.
std::vector<TextLine> rich_page(const RichAnswer& answer);

/// Lays out the lines of a card as `rich_page` does, as they come: the top
/// margin first, an empty line where one non-empty list gives way to the
/// next, every line indented.
class PageLines {
public:
    using Sink = std::function<void(TextLine&&)>;

    /// Gives the top margin at once.
    explicit PageLines(Sink sink);
    /// The lines of each list come together, the lists in their order.
    void line(CardPart part, TextLine&& line);

private:
    Sink sink_;
    std::string indent_;
    std::optional<CardPart> part_;
};

/// The lines of `rich_page(rich_answer(...))`, each given to `line` as it is
/// made.
void write_rich_page(const protocol::QueryResponse& response, const assist::RenderOptions& options, bool math,
                     std::uint16_t width, const assist::AnswerLists* lists, const PageLines::Sink& line);

/// The indentation of the card at the look's density, in columns.
std::size_t card_indent();

}  // namespace tessarin::ui
