#include "assist/render/check_report.hpp"

#include "platform/utf8_text.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "assist/render/amounts.hpp"
#include "assist/render/methods.hpp"
#include "platform/terminal_safe.hpp"
#include "term/width.hpp"

namespace tessarin::assist {
using platform::terminal_safe;

namespace {

using protocol::Enum;
using protocol::StepVerdict;

// Lines longer than this many characters are shown as a window around the span.
constexpr std::size_t kWholeLineChars = 200;
constexpr std::size_t kContextChars = 60;

std::string join_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out.push_back('\n');
        out += lines[i];
    }
    return out;
}

std::string_view severity_label(Severity severity) {
    switch (severity) {
        case Severity::error:
            return "error";
        case Severity::warning:
            return "warning";
        case Severity::hint:
            return "hint";
        case Severity::unknown:
            break;
    }
    return "note";
}

// The byte offset `count` characters after `pos`, at most the end of `text`.
std::size_t advance_chars(std::string_view text, std::size_t pos, std::size_t count) {
    for (; count > 0 && pos < text.size(); --count) pos += platform::utf8_char_length(text, pos);
    return std::min(pos, text.size());
}

// Terminal columns: wide characters take two, combining marks none.
std::size_t columns(std::string_view text) { return term::display_width(text); }

// The span brought inside the text; an end before the start becomes the start.
std::pair<std::size_t, std::size_t> clamp(std::string_view text, Span span) {
    const std::size_t s = std::min<std::size_t>(span.start, text.size());
    const std::size_t end = span.end < s ? span.start : span.end;
    return {s, std::min<std::size_t>(end, text.size())};
}

// The line of the span and a caret line under it, or nothing when the span
// cuts a character. Positions are counted in characters; the indent and the
// carets in terminal columns, so they line up under wide and combining text.
std::optional<std::pair<std::string, std::string>> excerpt(std::string_view text, Span span) {
    const auto [s, e] = clamp(text, span);
    if (!platform::is_char_boundary(text, s) || !platform::is_char_boundary(text, e)) return std::nullopt;
    const std::size_t before = s == 0 ? std::string_view::npos : text.rfind('\n', s - 1);
    const std::size_t line_start = before == std::string_view::npos ? 0 : before + 1;
    const std::size_t line_end = std::min(text.find('\n', s), text.size());
    const std::string_view line = text.substr(line_start, line_end - line_start);
    const std::size_t at = s - line_start;
    const std::size_t upto = std::min(e, line_end) - line_start;

    std::size_t col = platform::count_chars(line.substr(0, at));
    const std::size_t width = std::max<std::size_t>(platform::count_chars(line.substr(at, upto - at)), 1);
    std::size_t n = platform::count_chars(line);
    std::size_t shown_from = 0;
    std::size_t shown_to = line.size();
    const bool cut = n > kWholeLineChars;
    if (cut) {
        const std::size_t first = col > kContextChars ? col - kContextChars : 0;
        const std::size_t last = std::min(col + std::min(width, kContextChars) + kContextChars, n);
        shown_from = advance_chars(line, 0, first);
        shown_to = advance_chars(line, shown_from, last - first);
        col -= first;
        n = last - first;
    }
    const std::size_t marked = std::min(width, std::max<std::size_t>(n - col, 1));
    const std::size_t marked_end = advance_chars(line, at, marked);

    // The query may hold what a terminal would act on (an agent's query, a
    // pasted one): the excerpt shows it terminal-safe. Positions are found in
    // the text as it is; the carets are measured on what is shown.
    std::string shown = "  ";
    if (cut) shown += "\xe2\x80\xa6";
    shown += terminal_safe(line.substr(shown_from, shown_to - shown_from));
    const std::size_t indent = columns(terminal_safe(line.substr(shown_from, at - shown_from))) + (cut ? 1 : 0);
    const std::size_t carets = std::max<std::size_t>(columns(terminal_safe(line.substr(at, marked_end - at))), 1);
    return std::pair{std::move(shown), "  " + std::string(indent, ' ') + std::string(carets, '^')};
}

// The whole query with the fix applied, or its replacement alone when the
// fix's span cuts a character.
std::string fixed_text(std::string_view text, const Fix& fix) {
    const auto [s, e] = clamp(text, fix.span);
    std::string replacement = terminal_safe(fix.replacement);
    if (!platform::is_char_boundary(text, s) || !platform::is_char_boundary(text, e)) return replacement;
    std::string out = terminal_safe(text.substr(0, s));
    out += replacement;
    out += terminal_safe(text.substr(e));
    return out;
}

std::string plural(std::size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace

std::string render_check_report(std::string_view query, std::span<const Diagnostic> diagnostics,
                                bool skip_first_error_header) {
    std::vector<std::string> lines;
    bool skip = skip_first_error_header;
    for (const Diagnostic& d : diagnostics) {
        if (skip && d.severity == Severity::error) {
            skip = false;
        } else {
            lines.push_back(std::string(severity_label(d.severity)) + ": " + terminal_safe(d.message) + " [" +
                            terminal_safe(d.code) + "]");
        }
        if (auto shown = excerpt(query, d.span)) {
            lines.push_back(std::move(shown->first));
            lines.push_back(std::move(shown->second));
        }
        if (d.hint) lines.push_back("hint: " + terminal_safe(*d.hint));
        for (const Fix& fix : d.fixes) {
            lines.push_back("fix: " + terminal_safe(fix.title) + ": " + fixed_text(query, fix));
        }
    }
    return join_lines(lines);
}

std::string render_check_summary(std::string_view query, const CheckReport& report) {
    std::size_t errors = 0;
    std::size_t warnings = 0;
    for (const Diagnostic& d : report.diagnostics) {
        errors += d.severity == Severity::error;
        warnings += d.severity == Severity::warning;
    }
    std::string out;
    if (!report.ok()) {
        out = "invalid (" + plural(errors, "error", "errors") + ")";
    } else if (warnings == 0) {
        out = "ok";
    } else {
        out = "ok (" + plural(warnings, "warning", "warnings") + ")";
    }
    if (report.diagnostics.empty()) return out;
    return out + "\n" + render_check_report(query, report.diagnostics, false);
}

void render_unknown_function_hint(std::span<Diagnostic> diagnostics) {
    for (Diagnostic& d : diagnostics) {
        if ((d.code != "unknown_function" && d.code != "capitalized_function") || d.fixes.empty()) continue;
        d.severity = Severity::error;
        std::string opening;
        const auto names = d.args.find("names");
        if (d.id == "unknown_function.suggest" && names != d.args.end()) {
            opening = "Did you mean " + names->second + "?";
        } else {
            opening = d.hint.value_or("");
        }
        d.hint = opening + " If it is your own function, send it anyway with --allow-unknown.";
    }
}

std::string step_check_verdict(const protocol::StepCheckResponse& r) {
    std::string notes;
    if (r.cut) notes += " The derivation is cut, so few lines could be compared.";
    if (r.truncated) notes += " Only the first steps of the derivation were compared.";
    const std::string skips = " It skips " + plural(r.skipped, "line", "lines") + ".";
    switch (r.result) {
        case StepVerdict::current:
            return "That is the line you are on. Write the step after it.";
        case StepVerdict::later: {
            std::string out = "Yes, that is a line of the derivation";
            if (r.step) out += ": step " + std::to_string(*r.step);
            out += ".";
            if (r.skipped > 0) out += skips;
            return out;
        }
        case StepVerdict::equivalent:
            return "Correct, though the derivation does not write it that way. It equals " +
                   (r.step ? "the line after step " + std::to_string(*r.step) : std::string("the problem")) + ".";
        case StepVerdict::different:
            return "That is not equal to the line you are on, so it is not a step of this derivation." + notes;
        case StepVerdict::undecided: {
            if (r.capped) {
                return "The check ran out of credits before it could tell whether that equals a line of the "
                       "derivation." +
                       notes;
            }
            std::string sample;
            if (r.evidence == protocol::Evidence::sampled && r.points) {
                sample = " It agrees with a line at " + std::to_string(*r.points) +
                         " sample points, which does not prove it.";
            }
            return "The engine could not tell whether that equals a line of the derivation." + sample + notes;
        }
        case StepVerdict::unmatched:
        case StepVerdict::unknown:
            break;
    }
    return "That is not one of the lines of this derivation. It may still be right: a derivation is one route "
           "among others." +
           notes;
}

std::string render_step_check(const protocol::StepCheckResponse& r, std::optional<protocol::StepCheckDepth> depth,
                              bool quiet) {
    std::vector<std::string> lines{step_check_verdict(r)};
    if (r.method) lines.push_back("method: " + rule_title(terminal_safe(*r.method)));
    if (r.matched && r.matched->input) lines.push_back("line: " + terminal_safe(*r.matched->input));
    if (r.matched && r.matched->tex) lines.push_back("tex: line: " + terminal_safe(*r.matched->tex));
    if (quiet) return join_lines(lines);
    lines.push_back("result: " + std::string(Enum<StepVerdict>::name(r.result)));
    if (r.evidence) {
        std::string line = "evidence: " + std::string(Enum<protocol::Evidence>::name(*r.evidence));
        if (r.points) line += " (" + plural(*r.points, "point", "points") + ")";
        lines.push_back(std::move(line));
    }
    lines.push_back(format_cost(r.usage.credits, r.usage.balance));
    if (r.capped) {
        lines.push_back(
            "note: try again with a higher --effort; the derivation is kept, so a retry pays for the comparison only");
    }
    if (depth != protocol::StepCheckDepth::value && r.result == StepVerdict::unmatched) {
        lines.push_back(
            "note: --depth value asks whether it equals a line; it proves or refutes, and can cost several times as "
            "much");
    }
    return join_lines(lines);
}

}  // namespace tessarin::assist
