/*
 * Lays a query response out as a card of lines, each tagged with the part it belongs to.
 * `write_rich_answer` decides what is shown and pushes it to a `CardSink` in a fixed order:
 * result, summary, derivation, notes. One sink collects the lines into a `RichAnswer`; `PageLines`
 * passes them on to a canvas with indentation and spacing. Every line is a `begin_line`, its runs
 * and an `end_line`, in that order. Colours, glyphs and density are read from the current
 * appearance while lines are made, so it must be set up beforehand.
 */
#include "src/ui/rich_answer.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "assist/render/amounts.hpp"
#include "l10n/render.hpp"
#include "src/ui/appearance.hpp"
#include "src/ui/canvas.hpp"
#include "src/ui/highlight.hpp"
#include "src/ui/lines.hpp"
#include "src/ui/math/styled.hpp"
#include "src/ui/math/typeset.hpp"

namespace tessarin::ui {

namespace {

using appearance::ColorMode;
using appearance::Role;
using protocol::ShowPart;
using protocol::Status;

/// A solved answer that cost at least this much shows what it used.
constexpr double kHeavyCredits = 50.0;

/// The longest label of a derivation note shown as a row.
constexpr std::size_t kMaxNoteLabelBytes = 14;

/// A style with the colour of `role` in the palette mode, `ansi` in the
/// named-colour mode and none without colour.
TextStyle colored(Role role, TermColor::Kind ansi) {
    const auto& look = appearance::appearance();
    switch (look.color_mode) {
        case ColorMode::palette:
            return TextStyle{}.with_fg(look.palette[role]);
        case ColorMode::ansi:
            return TextStyle{}.with_fg(TermColor::named(ansi));
        case ColorMode::none:
            break;
    }
    return TextStyle{};
}

TextStyle warning_text() { return colored(Role::warning, TermColor::Kind::yellow); }
TextStyle error_text() { return colored(Role::error, TermColor::Kind::red); }
TextStyle method_text() { return colored(Role::function, TermColor::Kind::blue); }

TextRun plain(std::string text) { return TextRun{std::move(text), {}}; }

TextLine line_of(std::vector<TextRun> runs) { return TextLine{std::move(runs), {}, {}}; }

// Bold is added to the style a run already has, so highlighting colours stay.
std::vector<TextRun> bold_runs(std::vector<TextRun> runs) {
    for (auto& run : runs) run.style = run.style.adding(Modifier::bold);
    return runs;
}

struct StatusLook {
    std::string_view glyph;
    TextStyle style;
};

StatusLook status_look(Status status) {
    const std::string_view glyph = lines::status_glyph(status, appearance::appearance().unicode);
    switch (status) {
        case Status::solved:
            return {glyph, canvas::label_style()};
        case Status::cut:
        case Status::partial:
        case Status::unevaluated:
            return {glyph, warning_text().adding(Modifier::bold)};
        case Status::error:
        case Status::unknown:
            // Error and unknown leave the switch for the return below, which also serves a value
            // outside the listed ones.
            break;
    }
    return {glyph, error_text().adding(Modifier::bold)};
}

/// `text` without one enclosing pair of parentheses.
std::string_view without_parentheses(std::string_view text) {
    // One pair at most is removed: "((x))" becomes "(x)", where `trim_parentheses` gives "x". The
    // length test keeps a lone "(" from counting as both ends.
    if (text.size() >= 2 && text.front() == '(' && text.back() == ')') return text.substr(1, text.size() - 2);
    return text;
}

/// `text` without any "(" and ")" at its ends.
std::string_view trim_parentheses(std::string_view text) {
    while (!text.empty() && (text.front() == '(' || text.front() == ')')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == '(' || text.back() == ')')) text.remove_suffix(1);
    return text;
}

/// The card's indentation and the empty lines above it at a density.
struct Spacing {
    std::size_t indent;
    std::size_t top_margin;
};

Spacing spacing_of(appearance::Density density) {
    switch (density) {
        case appearance::Density::compact:
            return {1, 0};
        case appearance::Density::comfortable:
            // Comfortable shares the return after the switch, which makes it the fallback for an
            // unlisted density as well.
            break;
        case appearance::Density::spacious:
            return {4, 2};
    }
    return {2, 1};
}

/// The result's lines: typeset (bold, with the one-line text under a taller
/// picture) or highlighted in bold.
std::vector<TextLine> result_lines(const std::string& text, bool math, std::uint16_t width) {
    std::vector<TextLine> out;
    if (math) {
        const std::size_t pad = card_indent();
        // Two columns are kept free beside the indentation: width 80 with an indent of 2 leaves
        // 76. The comparison comes first because the subtraction is unsigned; width 3 would
        // otherwise wrap to a huge room instead of 0.
        const std::size_t room = width > pad + 2 ? width - pad - 2 : 0;
        if (auto rows = math::typeset(text, room, true)) {
            out = math::box_to_lines(*rows, true);
            // Several rows may also be one long line that was folded, and the unfolded text
            // follows in that case too. A text that cannot be typeset gives no rows and falls
            // through to highlighting.
            if (rows->size() >= 2) {
                out.push_back(line_of({}));
                out.push_back(line_of({TextRun{text, canvas::label_style()}}));
            }
            return out;
        }
    }
    out.push_back(line_of(bold_runs(highlight::highlight(text))));
    return out;
}

std::string cost_text(const protocol::Usage& usage) {
    std::string credits = assist::format_credits(usage.credits);
    if (!usage.balance) return credits;
    return render_text_to_string(Text::message("output-rich-cost-balance")
                                     .arg("credits", credits)
                                     .arg("balance", assist::format_amount(*usage.balance)));
}

/// Texts kept end to end in one buffer: an answer of many alternatives has a
/// note or two for each, and they wait for the end of the derivation. A
/// labelled note is two texts, its label and the rest.
class PackedTexts {
public:
    void push_back(std::string_view text) {
        text_.append(text);
        // Each entry is the offset just past its text. After "ab" and "cde" the ends are 2 and 5,
        // so text 1 starts at 2 and is 3 bytes long.
        ends_.push_back(text_.size());
    }
    std::size_t size() const noexcept { return ends_.size(); }
    // The view points into the shared buffer, so a later `push_back` may invalidate it; read the
    // texts once all are added. `i` must be below `size()`.
    std::string_view operator[](std::size_t i) const {
        const std::size_t start = i == 0 ? 0 : ends_[i - 1];
        return std::string_view(text_).substr(start, ends_[i] - start);
    }

private:
    std::string text_;
    std::vector<std::size_t> ends_;
};

/// A sink of runs that passes them on to the card's sink.
lines::RunSink runs_to(CardSink& sink) {
    // The returned function holds a reference, so the sink must outlive it. The run's text reaches
    // the sink as a view of a run that may be gone afterwards, so a sink that keeps text has to
    // copy it.
    return [&sink](TextRun&& run) { sink.run(run.text, run.style); };
}

/// The derivation's lines to `line` as they are made, one empty line between
/// its groups; its labelled notes into `labelled` and the others into `other_notes`.
void derivation_parts(const protocol::Steps& steps, const assist::RenderOptions& options, bool math,
                      const assist::AnswerLists* lists, CardSink& line, PackedTexts& labelled,
                      PackedTexts& other_notes) {
    // Verbose output includes the reasons even when `why` itself is off.
    const assist::DerivationOptions derivation{
        .verbose = options.verbose, .why = options.verbose || options.why, .flat = true, .detail = options.detail};
    using assist::DerivationPart;
    // A group ends where a title or a header follows its header.
    bool header_seen = false;
    assist::write_derivation_parts(steps, derivation, false, lists, [&](DerivationPart part, std::string&& text) {
        const bool heads = part == DerivationPart::title || part == DerivationPart::header;
        // For header, step, title, header the empty line comes before the title only: it clears
        // the flag, so the header right after the title adds no second one. Nothing precedes the
        // first group.
        if (heads && header_seen) {
            line.line(CardPart::derivation, line_of({}));
            header_seen = false;
        }
        if (part == DerivationPart::header) header_seen = true;
        if (part != DerivationPart::footer) {
            line.begin_line(CardPart::derivation);
            lines::step_line_runs(text, math, runs_to(line));
            line.end_line();
            return;
        }
        // A footer is held back as a note. "Check: 2 = 2." splits into the label "Check" and the
        // rest "2 = 2"; a label that is empty, has a space or is longer than 14 bytes sends the
        // whole text to `other_notes`. Without a colon `substr` takes the full text as label, and
        // the `npos` test below rejects it.
        const std::size_t colon = text.find(": ");
        const std::string_view label = std::string_view(text).substr(0, colon);
        if (colon != std::string::npos && !label.empty() && label.size() <= kMaxNoteLabelBytes &&
            label.find(' ') == std::string_view::npos) {
            std::string_view rest = std::string_view(text).substr(colon + 2);
            if (rest.ends_with('.')) rest.remove_suffix(1);
            // Label and rest are pushed together so that labels stay at even indexes and rests at
            // odd ones; the loops over `labelled` step by two and depend on it.
            labelled.push_back(label);
            labelled.push_back(rest);
        } else {
            other_notes.push_back(text);
        }
    });
}

}  // namespace

std::size_t card_indent() { return spacing_of(appearance::appearance().settings.density).indent; }

std::string field_label(std::string_view key) {
    if (key == "query") return render_text_to_string(Text::message("output-label-query"));
    if (key == "result") return render_text_to_string(Text::message("output-label-result"));
    if (key == "tex") return render_text_to_string(Text::message("output-label-tex"));
    if (key == "cost") return render_text_to_string(Text::message("output-label-cost"));
    if (key == "status") return render_text_to_string(Text::message("output-label-status"));
    if (key == "error") return render_text_to_string(Text::message("output-label-error"));
    if (key == "methods") return render_text_to_string(Text::message("output-label-methods"));
    if (key == "check") return render_text_to_string(Text::message("output-label-check"));
    if (key == "notes") return render_text_to_string(Text::message("output-label-notes"));
    // The steps label has no test of its own, so any key not listed above also gets it.
    return render_text_to_string(Text::message("output-label-steps"));
}

// Pushes the card's lines to `sink` as they are made. Which parts appear is up to `options`;
// `width` only limits the typeset result. Label rows are gathered in `summary_rows` and written
// after the status, error and heavy-cost lines, so rows added later than the `card_lines` call
// would be lost.
void write_rich_answer(const protocol::QueryResponse& response, const assist::RenderOptions& options, bool math,
                       std::uint16_t width, const assist::AnswerLists* lists, CardSink& sink) {
    const auto line = [&sink](CardPart part, const TextLine& made) { sink.line(part, made); };
    std::vector<canvas::CardRow> summary_rows;

    // The result.
    if (const auto& result = response.result) {
        if (options.shows(ShowPart::result)) {
            // Without an input form the TeX stands in as the result, and the row below is skipped
            // because it would show the same text twice.
            const std::string text = result->input ? *result->input : result->tex.value_or("");
            for (const auto& row : result_lines(text, math, width)) line(CardPart::result, row);
            if (result->input && result->tex && options.shows(ShowPart::tex)) {
                summary_rows.push_back({field_label("tex"), {plain(*result->tex)}});
            }
        } else if (options.shows(ShowPart::tex) && result->tex) {
            line(CardPart::result, line_of({plain(*result->tex)}));
        }
    }

    // The status, error and heavy-cost lines.
    const Status status = response.status;
    // An error status is left out when the response carries an error, since the error line below
    // tells it. A partial answer with an error gets both lines.
    if (options.shows(ShowPart::status) && !(status == Status::solved && options.status_if_unsolved) &&
        !(response.error && status == Status::error)) {
        const auto look = status_look(status);
        std::vector<TextRun> runs{
            {std::string(look.glyph) + " " + std::string(protocol::Enum<Status>::name(status)), look.style}};
        if (auto note = assist::render_limit_note(response, options.has_ceiling, options.ceiling)) {
            runs.push_back({"  " + std::string(without_parentheses(*note)), canvas::label_style()});
        }
        line(CardPart::summary, line_of(std::move(runs)));
    }
    // `options.errors` brings the error line even where the status part is not shown.
    if (response.error && (options.shows(ShowPart::status) || options.errors)) {
        const auto& error = *response.error;
        std::vector<TextRun> runs{
            {std::string(status_look(Status::error).glyph) + " " + error.kind + ": " + error.message,
             error_text().adding(Modifier::bold)}};
        if (response.usage.credits > 0.0) {
            const std::string charged = assist::format_charged(response.usage.credits);
            runs.push_back({"  " + std::string(trim_parentheses(charged)), canvas::label_style()});
        }
        line(CardPart::summary, line_of(std::move(runs)));
    }
    // The cost appears once at most: as a row when asked for, else as a muted line for a solved
    // answer from 50 credits up. One of 49.9 credits, or a costly unsolved one, gets neither.
    if (options.shows(ShowPart::cost)) {
        summary_rows.push_back({field_label("cost"), {plain(cost_text(response.usage))}});
    } else if (status == Status::solved && response.usage.credits >= kHeavyCredits) {
        const std::string used = render_text_to_string(
            Text::message("output-rich-heavy").arg("credits", assist::format_credits(response.usage.credits)));
        line(CardPart::summary, line_of({TextRun{used, canvas::label_style()}}));
    }

    // The label rows.
    const auto methods = assist::answer_methods(response, lists);
    if (options.shows(ShowPart::methods) && !methods.empty()) {
        std::string ids;
        // The separator goes in front of each id except the first, which is recognised by `ids`
        // still being empty.
        methods.each([&ids](const protocol::MethodRef& method) { ids += (ids.empty() ? "" : ", ") + method.id; });
        summary_rows.push_back({field_label("methods"), {TextRun{ids, method_text()}}});
    }
    if (options.shows(ShowPart::check) && response.check) {
        summary_rows.push_back({field_label("check"), {plain(assist::format_check(*response.check))}});
    }
    for (const auto& row : canvas::card_lines(std::move(summary_rows))) line(CardPart::summary, row);

    // The derivation and the notes. The notes are kept as text and made
    // into lines one at a time; their labels share one column.
    PackedTexts labelled;
    PackedTexts other_notes;
    if (options.shows(ShowPart::steps) && response.steps) {
        // This has to run before the notes are written: besides sending the derivation's lines to
        // the sink, it fills both note buffers.
        derivation_parts(*response.steps, options, math, lists, sink, labelled, other_notes);
    }
    std::vector<assist::Note> notes;
    if (options.shows(ShowPart::notes)) notes = assist::render_query_notes(response, options, lists);
    std::size_t widest = 0;
    // Labels only, at the even indexes. The width must be known before the first note is written,
    // because a line already sent to the sink cannot be realigned.
    for (std::size_t i = 0; i < labelled.size(); i += 2) widest = std::max(widest, canvas::label_chars(labelled[i]));
    // Left empty when there are no such notes, so that an unused word does not count towards the
    // column's width.
    const std::string notes_label = notes.empty() ? std::string() : field_label("notes");
    widest = std::max(widest, canvas::label_chars(notes_label));
    for (std::size_t i = 0; i < labelled.size(); i += 2) {
        sink.begin_line(CardPart::notes);
        const TextRun label = canvas::card_label(std::string(labelled[i]), widest);
        sink.run(label.text, label.style);
        lines::result_line_runs(labelled[i + 1], math, runs_to(sink));
        sink.end_line();
    }
    // Each body is moved out of its note, so `notes` must not be read after this loop.
    for (auto& note : notes) {
        line(CardPart::notes, canvas::card_line(notes_label, widest, {TextRun{std::move(note.body), warning_text()}}));
    }
    for (std::size_t i = 0; i < other_notes.size(); ++i) {
        sink.begin_line(CardPart::notes);
        sink.run(other_notes[i], warning_text());
        sink.end_line();
    }
}

// A whole line by way of the three virtual steps. Only the runs are passed on; a style set on the
// line itself does not reach the sink.
void CardSink::line(CardPart part, const TextLine& line) {
    begin_line(part);
    for (const TextRun& run : line.runs) this->run(run.text, run.style);
    end_line();
}

RichAnswer rich_answer(const protocol::QueryResponse& response, const assist::RenderOptions& options, bool math,
                       std::uint16_t width, const assist::AnswerLists* lists) {
    // Every line kept, in the list it belongs to.
    class Lists final : public CardSink {
    public:
        RichAnswer out;

        void begin_line(CardPart part) override {
            // The pointer refers to a vector inside `out`, which stays in place while the vectors'
            // contents grow. `run` follows it unchecked, so a `begin_line` must come first.
            list_ = &list(part);
            list_->push_back(line_of({}));
        }
        void run(std::string_view text, const TextStyle& style) override {
            list_->back().runs.push_back({std::string(text), style});
        }
        // Nothing to finish: the line is already in its list since `begin_line`, and the runs were
        // added to it there.
        void end_line() override {}

    private:
        std::vector<TextLine>& list(CardPart part) {
            switch (part) {
                case CardPart::result:
                    return out.result;
                case CardPart::summary:
                    return out.summary;
                case CardPart::derivation:
                    return out.derivation;
                case CardPart::notes:
                    break;
            }
            return out.notes;
        }

        std::vector<TextLine>* list_ = nullptr;
    };
    Lists lists_of_card;
    write_rich_answer(response, options, math, width, lists, lists_of_card);
    // Without the move the lists would be copied, as `out` is a member and not a local variable.
    return std::move(lists_of_card.out);
}

// The top margin is written on construction, so make one object per page and before any other
// output to it. `page` is held by reference and must outlive the object.
PageLines::PageLines(canvas::LineRuns& page) : page_(page) {
    const Spacing spacing = spacing_of(appearance::appearance().settings.density);
    indent_.assign(spacing.indent, ' ');
    for (std::size_t i = 0; i < spacing.top_margin; ++i) page_.line(line_of({}));
}

void PageLines::begin_line(CardPart part) {
    // An empty line separates two parts, and none precedes the first. A part without lines never
    // gets here and leaves no gap, but parts that alternate would be parted at every change, so a
    // part's lines must arrive together.
    if (!part_ || *part_ != part) {
        if (part_) page_.line(line_of({}));
        part_ = part;
    }
    // The indentation goes in front of the line's runs.
    page_.begin_line({});
    page_.run(indent_, {});
}

void PageLines::run(std::string_view text, const TextStyle& style) { page_.run(text, style); }

void PageLines::end_line() { page_.end_line(); }

std::vector<TextLine> rich_page(const RichAnswer& answer) {
    canvas::LineList out;
    PageLines page(out);
    // The same order in which `write_rich_answer` emits the parts, so a page built from kept lists
    // matches one written directly.
    const std::pair<CardPart, const std::vector<TextLine>*> parts[] = {{CardPart::result, &answer.result},
                                                                       {CardPart::summary, &answer.summary},
                                                                       {CardPart::derivation, &answer.derivation},
                                                                       {CardPart::notes, &answer.notes}};
    for (const auto& [part, list] : parts) {
        for (const TextLine& line : *list) page.line(part, line);
    }
    return std::move(out.lines);
}

void write_rich_page(const protocol::QueryResponse& response, const assist::RenderOptions& options, bool math,
                     std::uint16_t width, const assist::AnswerLists* lists, canvas::LineRuns& page) {
    // The lines go straight to the page as they are made, without the four lists that
    // `rich_answer` keeps.
    PageLines lines(page);
    write_rich_answer(response, options, math, width, lists, lines);
}

}  // namespace tessarin::ui
