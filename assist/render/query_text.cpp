#include "assist/render/query_text.hpp"

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "assist/render/amounts.hpp"
#include "protocol/docs_variables.hpp"
#include "protocol/text_utils.hpp"

namespace tessarin::assist {
namespace {

using protocol::LimitSource;
using protocol::QueryResponse;
using protocol::Status;

constexpr std::string_view plan_sentence = "that is all the plan allows a question: simplify the query";

std::string partial_note(const QueryResponse& response, bool has_ceiling, std::uint32_t ceiling) {
    const auto& usage = response.usage;
    const double amount = usage.limit.value_or(usage.credits);
    std::string first = "the limit of " + format_credits(amount) +
                        (response.result ? " ran out and was charged; this is the last level's result"
                                         : " ran out and was charged, with no result");
    std::string second;
    switch (usage.limited_by.value_or(LimitSource::unknown)) {
        case LimitSource::plan:
            second = plan_sentence;
            break;
        case LimitSource::surface:
            second = "that is the limit set in Settings: raise it there or simplify the query";
            break;
        case LimitSource::day:
            second = "that is what today's limit left: `tessarin whoami` shows it";
            break;
        case LimitSource::key:
            second = "that is what the key's credit limit left";
            break;
        case LimitSource::balance:
            second = "that is what the balance could hold";
            break;
        case LimitSource::effort:
        case LimitSource::unknown:
            if (!has_ceiling) {
                second =
                    "raise --effort, up to what `tessarin whoami` shows, or simplify the query; every retry is charged";
            } else if (amount >= ceiling) {
                second = plan_sentence;
            } else {
                second = fmt::format(
                    "raise --effort (at most {} credits) or simplify the query; every retry is charged", ceiling);
            }
            break;
    }
    return "(" + first + "; " + second + ")";
}

}  // namespace

void RenderOptions::set_sections(const Sections& s) {
    result = s.result, tex = s.tex, cost = s.cost, status = s.status;
    methods = s.methods, check = s.check, notes = s.notes, steps = s.steps;
}

Sections sections_from_show(std::span<const ShowPart> parts) {
    const auto has = [&](ShowPart p) { return std::find(parts.begin(), parts.end(), p) != parts.end(); };
    if (has(ShowPart::all)) return {true, true, true, true, true, true, true, true};
    return {has(ShowPart::result),  has(ShowPart::tex),   has(ShowPart::cost),  has(ShowPart::status),
            has(ShowPart::methods), has(ShowPart::check), has(ShowPart::notes), has(ShowPart::steps)};
}

std::optional<std::string> render_query_error(const QueryResponse& response, const TextMarkup* markup) {
    if (!response.error) return std::nullopt;
    std::string line = "error: ";
    append_text(line, markup, response.error->kind);
    line += ": ";
    append_text(line, markup, response.error->message);
    if (response.usage.credits > 0) line += " " + format_charged(response.usage.credits);
    return line;
}

std::optional<std::string> render_limit_note(const QueryResponse& response, bool has_ceiling, std::uint32_t ceiling) {
    switch (response.status) {
        case Status::cut: {
            const auto lifts = response.effort.lifts_at;
            if (lifts && *lifts != protocol::Effort::unknown) {
                return fmt::format(
                    "(retry with --effort {} if your plan allows it; `tessarin whoami` shows your ceiling)",
                    protocol::Enum<protocol::Effort>::name(*lifts));
            }
            return "(a bound refused some search)";
        }
        case Status::unevaluated:
            return "(no closed form was found)";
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
    std::string body = line.starts_with(prefix) ? line.substr(prefix.size()) : line;
    notes.push_back({std::move(line), std::move(body)});
}

void write_query_notes(const QueryResponse& response, const RenderOptions& options, const AnswerLists* lists,
                       const std::function<void(std::string&&)>& line, const TextMarkup* markup) {
    const ItemList<protocol::EngineMessage> messages =
        lists != nullptr ? lists->messages : ItemList<protocol::EngineMessage>(response.messages);
    messages.each([&line, markup](const protocol::EngineMessage& message) {
        std::string note = "note: ";
        append_text(note, markup, message.head);
        note += ": ";
        append_text(note, markup, message.text);
        line(std::move(note));
    });
    if (response.status != Status::solved) return;
    if (options.steps_requested && !response.steps) {
        line("note: this query has no steps; only " + protocol::stepped_operations() +
             " have them. The answer is the same and is charged as a plain query");
    }
    const bool no_alternatives =
        response.steps && (lists != nullptr ? lists->alternatives.empty() : response.steps->alternatives.empty());
    if (options.alternatives_requested && no_alternatives) {
        line(response.steps->verified && !response.steps->cut
                 ? "note: no other method applies to this problem"
                 : "note: other methods are derived only for a verified derivation that was not cut");
    }
    if (response.result && protocol::equal_but_whitespace(rendered_text(*response.result), options.query)) {
        line("note: the result equals the input; the function may be unknown");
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
    const auto& result = response.result;
    if (options.result && result) {
        emit(rendered_text(*result));
        if (result->input && result->tex && options.tex) emit("tex: " + *result->tex);
    }
    if (!options.result && options.tex && result && result->tex) emit(*result->tex);
    if (options.cost) emit(format_cost(response.usage.credits, response.usage.balance));
    if (options.status && !(response.status == Status::solved && options.status_if_unsolved)) {
        std::string line = "status: " + paint_status(response.status, options.color);
        if (auto note = render_limit_note(response, options.has_ceiling, options.ceiling)) line += " " + *note;
        emit(line);
    }
    if (options.status || options.errors) {
        if (auto error = render_query_error(response)) emit(*error);
    }
    const ItemList<protocol::MethodRef> methods = answer_methods(response, lists);
    if (options.methods && !methods.empty()) {
        std::string line = "methods: ";
        bool first = true;
        methods.each([&](const protocol::MethodRef& method) {
            if (!first) line += ", ";
            first = false;
            line += method.id;
        });
        emit(line);
    }
    if (options.check && response.check) emit("check: " + format_check(*response.check));
    if (options.notes) {
        write_query_notes(response, options, lists, [&emit](std::string&& line) { emit(line); });
    }
    if (options.steps && response.steps) {
        const DerivationOptions derivation{
            .verbose = options.verbose, .why = options.verbose || options.why, .flat = false, .detail = options.detail};
        write_derivation_lines(*response.steps, derivation, options.color, lists,
                               [&emit](std::string&& line) { emit(line); });
    }
}

}  // namespace tessarin::assist
