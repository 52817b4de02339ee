#pragma once

// The rich answer card: a status line, the result typeset in two dimensions
// when that is allowed, aligned label rows (TeX, cost, methods, check), the
// derivation and the notes. Built from the terminal-safe copy of a response;
// it cleans no text itself and prints nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assist/render/query_text.hpp"
#include "protocol/response.hpp"
#include "src/ui/style.hpp"

namespace tessarin::ui {

namespace canvas {
class LineRuns;
}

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

/// Takes each line of a card, run by run, with the list it belongs to: a
/// line of a million runs is never held whole.
class CardSink {
public:
    virtual ~CardSink() = default;
    virtual void begin_line(CardPart part) = 0;
    virtual void run(std::string_view text, const TextStyle& style) = 0;
    virtual void end_line() = 0;

    /// A whole line; the lines of a card have no line style.
    void line(CardPart part, const TextLine& line);
};

/// The lines of `rich_answer`, given to `sink` as they are made, list after
/// list: the derivation is never held whole (its labelled notes, which must
/// be aligned, wait for the notes as text).
void write_rich_answer(const protocol::QueryResponse& response, const assist::RenderOptions& options, bool math,
                       std::uint16_t width, const assist::AnswerLists* lists, CardSink& sink);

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
class PageLines final : public CardSink {
public:
    /// Gives the top margin at once.
    explicit PageLines(canvas::LineRuns& page);
    /// The lines of each list come together, the lists in their order.
    void begin_line(CardPart part) override;
    void run(std::string_view text, const TextStyle& style) override;
    void end_line() override;

private:
    canvas::LineRuns& page_;
    std::string indent_;
    std::optional<CardPart> part_;
};

/// The lines of `rich_page(rich_answer(...))`, given to `page` as they are
/// made.
void write_rich_page(const protocol::QueryResponse& response, const assist::RenderOptions& options, bool math,
                     std::uint16_t width, const assist::AnswerLists* lists, canvas::LineRuns& page);

/// The indentation of the card at the look's density, in columns.
std::size_t card_indent();

}  // namespace tessarin::ui
