/*
 * Turns a query response into lines of text and hands each to a callback as soon as it is made.
 * `write_query_text` goes through the chosen sections in a fixed order, calling the helpers for
 * the limit note, the error line and the notes. The functions that return strings or vectors are
 * collectors around the writing ones, so both ways give the same lines. Where an `AnswerLists` is
 * given, the long lists come from it and not from the response.
 */
#include "assist/render/query_text.hpp"

#include <array>

#include <fmt/format.h>

#include "assist/render/amounts.hpp"
#include "l10n/render.hpp"
#include "protocol/docs_variables.hpp"
#include "protocol/text_utils.hpp"

namespace tessarin::assist {
namespace {

using protocol::LimitSource;
using protocol::QueryResponse;
using protocol::Status;

// Joins two sentences: how far the answer got, and which limit stopped it. The amount is the limit
// when the service sent one, otherwise the credits charged.
std::string partial_note(const QueryResponse& response, bool has_ceiling, std::uint32_t ceiling) {
    const auto& usage = response.usage;
    const double amount = usage.limit.value_or(usage.credits);
    auto first = response.result ? Text::message("output-partial-result") : Text::message("output-partial-no-result");
    first = std::move(first).arg("credits", format_credits(amount));
    Text second = Text::message("output-partial-plan");
    // A missing source is handled as `unknown`. The plan sentence set above stays in place for
    // `plan` and for the last case below when the ceiling is already reached.
    switch (usage.limited_by.value_or(LimitSource::unknown)) {
        case LimitSource::plan:
            break;
        case LimitSource::surface:
            second = Text::message("output-partial-surface");
            break;
        case LimitSource::day:
            second = Text::message("output-partial-day");
            break;
        case LimitSource::key:
            second = Text::message("output-partial-key");
            break;
        case LimitSource::balance:
            second = Text::message("output-partial-balance");
            break;
        case LimitSource::effort:
        case LimitSource::unknown:
            // With a known ceiling the effort is named only if the ceiling lies higher. An amount
            // of 50 under a ceiling of 200 gives the sentence with 200; an amount of 200 keeps the
            // plan sentence.
            if (!has_ceiling) {
                second = Text::message("output-partial-effort");
            } else if (amount < ceiling) {
                second = Text::message("output-partial-effort-ceiling").arg("ceiling", ceiling);
            }
            break;
    }
    return l10n::render(
        Text::message("output-partial-note").arg("first", std::move(first)).arg("second", std::move(second)));
}

}  // namespace

// An empty span selects no section; repeated parts change nothing, as each only sets bits.
Sections sections_from_show(std::span<const ShowPart> parts) {
    Sections sections;
    for (ShowPart part : parts) sections.add(part);
    return sections;
}

std::optional<std::string> render_query_error(const QueryResponse& response, const TextMarkup* markup) {
    if (!response.error) return std::nullopt;
    // The charged form needs credits above zero, so an error that cost nothing mentions no charge.
    auto line = response.usage.credits > 0
                    ? Text::message("output-query-error-charged").arg("charged", format_charged(response.usage.credits))
                    : Text::message("output-query-error");
    return l10n::render(std::move(line)
                            .arg("kind", marked_text(markup, response.error->kind))
                            .arg("message", marked_text(markup, response.error->message)));
}

std::optional<std::string> render_limit_note(const QueryResponse& response, bool has_ceiling, std::uint32_t ceiling) {
    switch (response.status) {
        case Status::cut: {
            const auto lifts = response.effort.lifts_at;
            // An effort this program does not know has no useful name to suggest, so it gets the
            // same sentence as a missing one.
            if (lifts && *lifts != protocol::Effort::unknown) {
                return l10n::render(
                    Text::message("output-limit-retry").arg("effort", protocol::Enum<protocol::Effort>::name(*lifts)));
            }
            return l10n::render(Text::message("output-limit-bound"));
        }
        case Status::unevaluated:
            return l10n::render(Text::message("output-limit-no-closed-form"));
        case Status::partial:
            return partial_note(response, has_ceiling, ceiling);
        case Status::solved:
        case Status::error:
        case Status::unknown:
            break;
    }
    return std::nullopt;
}

void push_note(std::vector<Note>& notes, std::string line) {
    constexpr std::string_view prefix = "note: ";
    // The body is taken before `line` is moved from on the next line. "note: done" gives the body
    // "done"; a line without the prefix gives a body equal to the line.
    std::string body = line.starts_with(prefix) ? line.substr(prefix.size()) : line;
    notes.push_back({std::move(line), std::move(body)});
}

void write_query_notes(const QueryResponse& response, const RenderOptions& options, const AnswerLists* lists,
                       const std::function<void(std::string&&)>& line, const TextMarkup* markup) {
    const ItemList<protocol::EngineMessage> messages =
        lists != nullptr ? lists->messages : ItemList<protocol::EngineMessage>(response.messages);
    messages.each([&line, markup](const protocol::EngineMessage& message) {
        line(l10n::render(Text::message("output-query-note-engine")
                              .arg("head", marked_text(markup, message.head))
                              .arg("text", marked_text(markup, message.text))));
    });
    // Engine messages above are written for any status; the notes from here on make sense only for
    // a solved answer.
    if (response.status != Status::solved) return;
    if (options.steps_requested && !response.steps) {
        line(l10n::render(
            Text::message("output-query-note-no-steps").arg("operations", protocol::stepped_operations())));
    }
    // Requires the steps to be there: without them the note about missing alternatives is left
    // out.
    const bool no_alternatives =
        response.steps && (lists != nullptr ? lists->alternatives.empty() : response.steps->alternatives.empty());
    if (options.alternatives_requested && no_alternatives) {
        // That no other method exists is said only when the steps are verified and not cut;
        // otherwise the other sentence is used.
        line(l10n::render(response.steps->verified && !response.steps->cut
                              ? Text::message("output-query-note-no-other-method")
                              : Text::message("output-query-note-alternatives-verified")));
    }
    // Compares the text that is shown, so "x + 1" returned for "x+1" counts as the same.
    if (response.result && protocol::equal_but_whitespace(rendered_text(*response.result), options.query)) {
        line(l10n::render(Text::message("output-query-note-same")));
    }
}

std::vector<Note> render_query_notes(const QueryResponse& response, const RenderOptions& options,
                                     const AnswerLists* lists, const TextMarkup* markup) {
    std::vector<Note> notes;
    write_query_notes(
        response, options, lists, [&notes](std::string&& line) { push_note(notes, std::move(line)); }, markup);
    return notes;
}

std::string render_query_text(const QueryResponse& response, const RenderOptions& options) {
    std::string text;
    // A flag, not a test for empty text, decides on the line break, so an empty first line still
    // gets one after it.
    bool first = true;
    write_query_text(response, options, nullptr, [&](std::string_view line) {
        if (!first) text += '\n';
        first = false;
        text += line;
    });
    return text;
}

void write_query_text(const QueryResponse& response, const RenderOptions& options, const AnswerLists* lists,
                      const std::function<void(std::string_view)>& emit) {
    // Each emitted view may refer to a temporary string, so a callback that wants to keep the line
    // has to copy it during the call.
    const auto& result = response.result;
    if (options.shows(ShowPart::result) && result) {
        emit(rendered_text(*result));
        // The labelled TeX line needs both forms: with TeX alone, the line just written already is
        // the TeX.
        if (result->input && result->tex && options.shows(ShowPart::tex))
            emit(l10n::render(Text::message("output-query-tex").arg("tex", *result->tex)));
    }
    // With the result section off, the TeX stands by itself and goes out without a label.
    if (!options.shows(ShowPart::result) && options.shows(ShowPart::tex) && result && result->tex) emit(*result->tex);
    if (options.shows(ShowPart::cost)) emit(format_cost(response.usage.credits, response.usage.balance));
    // `status_if_unsolved` drops this line for a solved answer only; the note, if there is one, is
    // placed inside the status line.
    if (options.shows(ShowPart::status) && !(response.status == Status::solved && options.status_if_unsolved)) {
        const auto note = render_limit_note(response, options.has_ceiling, options.ceiling);
        auto line =
            note ? Text::message("output-query-status-note").arg("note", *note) : Text::message("output-query-status");
        emit(l10n::render(std::move(line).arg("status", paint_status(response.status, options.color))));
    }
    // The error has its own switch, so it can appear while the status section is off.
    if (options.shows(ShowPart::status) || options.errors) {
        if (auto error = render_query_error(response)) emit(*error);
    }
    const ItemList<protocol::MethodRef> methods = answer_methods(response, lists);
    if (options.shows(ShowPart::methods) && !methods.empty()) {
        std::string ids;
        bool first = true;
        methods.each([&](const protocol::MethodRef& method) {
            if (!first) ids += ", ";
            first = false;
            ids += method.id;
        });
        emit(l10n::render(Text::message("output-query-methods").arg("methods", std::move(ids))));
    }
    if (options.shows(ShowPart::check) && response.check) {
        emit(l10n::render(Text::message("output-query-check").arg("check", format_check(*response.check))));
    }
    if (options.shows(ShowPart::notes)) {
        write_query_notes(response, options, lists, [&emit](std::string&& line) { emit(line); });
    }
    if (options.shows(ShowPart::steps) && response.steps) {
        // Verbose output implies the reasons, whatever `why` says.
        const DerivationOptions derivation{
            .verbose = options.verbose, .why = options.verbose || options.why, .flat = false, .detail = options.detail};
        write_derivation_lines(*response.steps, derivation, options.color, lists,
                               [&emit](std::string&& line) { emit(line); });
    }
}

}  // namespace tessarin::assist
