/*
 * Turns diagnostics and step check responses into localized plain text, collecting lines in a
 * vector and joining them at the end. For a diagnostic, the byte span is clamped to the query and
 * tested against character boundaries, then used to cut out an excerpt and to splice in fixes.
 * Spans count bytes of the raw query, so cutting comes before terminal_safe, which may change
 * lengths. render_check_summary puts a headline above render_check_report.
 * render_unknown_function_hint edits diagnostics in place, so it has to run before they are
 * rendered. render_step_check starts with the sentence picked by step_check_verdict and adds
 * detail lines.
 */
#include "assist/render/check_report.hpp"

#include "platform/utf8_text.hpp"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "assist/render/amounts.hpp"
#include "assist/render/methods.hpp"
#include "l10n/render.hpp"
#include "platform/terminal_safe.hpp"
#include "term/width.hpp"

namespace tessarin::assist {
using platform::terminal_safe;

namespace {

using protocol::Enum;
using protocol::StepVerdict;

// Lines longer than this many characters are shown as a window around the span.
constexpr std::size_t kWholeLineChars = 200;
// Context kept on both sides of the span when a line is cut. It also caps how much of a long span
// the window makes room for.
constexpr std::size_t kContextChars = 60;

std::string join_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out.push_back('\n');
        out += lines[i];
    }
    return out;
}

// A severity of unknown leaves the switch and is labelled as a note, so such a finding still gets
// a header.
Text severity_label(Severity severity) {
    switch (severity) {
        case Severity::error:
            return Text::message("output-report-error");
        case Severity::warning:
            return Text::message("output-report-warning");
        case Severity::hint:
            return Text::message("output-report-hint");
        case Severity::unknown:
            break;
    }
    return Text::message("output-report-note");
}

// The byte offset `count` characters after `pos`, at most the end of `text`.
std::size_t advance_chars(std::string_view text, std::size_t pos, std::size_t count) {
    // If a character's length exceeds the bytes left, pos runs past the text here and the min
    // below brings it back to the end.
    for (; count > 0 && pos < text.size(); --count) pos += platform::utf8_char_length(text, pos);
    return std::min(pos, text.size());
}

// Terminal columns: wide characters take two, combining marks none.
std::size_t columns(std::string_view text) { return term::display_width(text); }

// The span brought inside the text; an end before the start becomes the start.
std::pair<std::size_t, std::size_t> clamp(std::string_view text, Span span) {
    // With a 10-byte text, 12..15 becomes 10..10 and 5..3 becomes 5..5. The result keeps start <=
    // end <= size, which the substr calls and unsigned subtractions of the callers depend on.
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
    // At s == 0, s - 1 would wrap to npos and rfind would search the whole text, so that case is
    // answered directly. Starting at s - 1 also makes a span that begins on a line feed belong to
    // the line which that feed ends.
    const std::size_t before = s == 0 ? std::string_view::npos : text.rfind('\n', s - 1);
    const std::size_t line_start = before == std::string_view::npos ? 0 : before + 1;
    // On the last line find gives npos, and min turns that into the end of the text.
    const std::size_t line_end = std::min(text.find('\n', s), text.size());
    const std::string_view line = text.substr(line_start, line_end - line_start);
    const std::size_t at = s - line_start;
    // A span over several lines is marked on its first line alone, up to that line's end.
    const std::size_t upto = std::min(e, line_end) - line_start;

    std::size_t col = platform::count_chars(line.substr(0, at));
    // An empty span counts as one character wide, so that it still gets a caret.
    const std::size_t width = std::max<std::size_t>(platform::count_chars(line.substr(at, upto - at)), 1);
    std::size_t n = platform::count_chars(line);
    std::size_t shown_from = 0;
    std::size_t shown_to = line.size();
    const bool cut = n > kWholeLineChars;
    if (cut) {
        // For a 300-character line with a 5-character span at character 150, first is 90 and last
        // is 150 + 5 + 60 = 215. The window then shows 125 characters, and col becomes 60 within
        // it.
        const std::size_t first = col > kContextChars ? col - kContextChars : 0;
        const std::size_t last = std::min(col + std::min(width, kContextChars) + kContextChars, n);
        shown_from = advance_chars(line, 0, first);
        shown_to = advance_chars(line, shown_from, last - first);
        // From here col and n count characters inside the window, while `at` stays a byte offset
        // into the whole line.
        col -= first;
        n = last - first;
    }
    // A span longer than the window is marked up to the window's edge. n is at least col, so the
    // subtraction can't wrap. At the line's end it gives 0, which max raises to 1, and
    // advance_chars then stays at the end.
    const std::size_t marked = std::min(width, std::max<std::size_t>(n - col, 1));
    const std::size_t marked_end = advance_chars(line, at, marked);

    // The query may hold what a terminal would act on (an agent's query, a
    // pasted one): the excerpt shows it terminal-safe. Positions are found in
    // the text as it is; the carets are measured on what is shown.
    std::string shown = "  ";
    if (cut) shown += "\xe2\x80\xa6";
    shown += terminal_safe(line.substr(shown_from, shown_to - shown_from));
    const std::size_t indent = columns(terminal_safe(line.substr(shown_from, at - shown_from))) + (cut ? 1 : 0);
    // The marked text can measure zero columns, at the line's end or on a lone combining mark. One
    // caret is drawn even then.
    const std::size_t carets = std::max<std::size_t>(columns(terminal_safe(line.substr(at, marked_end - at))), 1);
    return std::pair{std::move(shown), "  " + std::string(indent, ' ') + std::string(carets, '^')};
}

// The whole query with the fix applied, or its replacement alone when the
// fix's span cuts a character.
std::string fixed_text(std::string_view text, const Fix& fix) {
    // The span indexes the raw query, so the text is cut first and its pieces are cleaned one by
    // one. For "abc", span 1..2 and replacement "x" the result is "axc". An empty span inserts the
    // replacement and removes nothing.
    const auto [s, e] = clamp(text, fix.span);
    std::string replacement = terminal_safe(fix.replacement);
    if (!platform::is_char_boundary(text, s) || !platform::is_char_boundary(text, e)) return replacement;
    std::string out = terminal_safe(text.substr(0, s));
    out += replacement;
    out += terminal_safe(text.substr(e));
    return out;
}

/// Sentences joined as a paragraph: one blank between each.
std::string sentences(std::initializer_list<std::optional<Text>> texts) {
    std::string out;
    for (const auto& text : texts) {
        // Absent sentences are passed over without adding a blank, so callers can list optional
        // ones in their place.
        if (!text) continue;
        if (!out.empty()) out += ' ';
        out += l10n::render(*text);
    }
    return out;
}

}  // namespace

std::string render_check_report(std::string_view query, std::span<const Diagnostic> diagnostics,
                                bool skip_first_error_header) {
    std::vector<std::string> lines;
    bool skip = skip_first_error_header;
    for (const Diagnostic& d : diagnostics) {
        // The first error clears the flag, so later errors keep their headers. For warning, error,
        // error just the second header is dropped, and that finding's excerpt, hint and fixes
        // still follow.
        if (skip && d.severity == Severity::error) {
            skip = false;
        } else {
            lines.push_back(l10n::render(Text::message("output-report-line")
                                             .arg("severity", severity_label(d.severity))
                                             .arg("message", terminal_safe(d.message))
                                             .arg("code", terminal_safe(d.code))));
        }
        if (auto shown = excerpt(query, d.span)) {
            lines.push_back(std::move(shown->first));
            lines.push_back(std::move(shown->second));
        }
        if (d.hint)
            lines.push_back(l10n::render(Text::message("output-report-hint-line").arg("hint", terminal_safe(*d.hint))));
        for (const Fix& fix : d.fixes) {
            // Each fix is applied to the original query by itself, so two fixes of one finding
            // give two separate texts and don't add up.
            lines.push_back(l10n::render(Text::message("output-report-fix")
                                             .arg("title", terminal_safe(fix.title))
                                             .arg("text", fixed_text(query, fix))));
        }
    }
    return join_lines(lines);
}

std::string render_check_summary(std::string_view query, const CheckReport& report) {
    std::size_t errors = 0;
    std::size_t warnings = 0;
    for (const Diagnostic& d : report.diagnostics) {
        // The comparisons add 0 or 1. Hints and notes enter neither figure, so a report that is
        // ok() and holds just those reads as plain ok, with the findings still listed below.
        errors += d.severity == Severity::error;
        warnings += d.severity == Severity::warning;
    }
    std::string out;
    // report.ok() picks the headline, and the error count merely fills it in.
    if (!report.ok()) {
        out = l10n::render(Text::message("output-report-invalid").arg("count", errors));
    } else if (warnings == 0) {
        out = l10n::render(Text::message("output-report-ok"));
    } else {
        out = l10n::render(Text::message("output-report-ok-warnings").arg("count", warnings));
    }
    if (report.diagnostics.empty()) return out;
    return out + "\n" + render_check_report(query, report.diagnostics, false);
}

// Works in place, and is meant to run once per list: where the existing hint becomes the opening
// of the new one, a second run would wrap its own result again. Findings without a fix keep their
// severity and hint.
void render_unknown_function_hint(std::span<Diagnostic> diagnostics) {
    for (Diagnostic& d : diagnostics) {
        if ((d.code != "unknown_function" && d.code != "capitalized_function") || d.fixes.empty()) continue;
        d.severity = Severity::error;
        std::string opening;
        const auto names = d.args.find("names");
        // The did-you-mean opening needs both this id and the names argument. Otherwise the
        // finding's own hint opens the new one, or an empty text if it had none.
        if (d.id == "unknown_function.suggest" && names != d.args.end()) {
            opening = l10n::render(Text::message("output-report-did-you-mean").arg("names", names->second));
        } else {
            opening = d.hint.value_or("");
        }
        d.hint = l10n::render(Text::message("output-report-own-function").arg("opening", std::move(opening)));
    }
}

std::string step_check_verdict(const protocol::StepCheckResponse& r) {
    // Prepared ahead for the verdicts that append them: different, undecided and unmatched. The
    // sentences for current, later and equivalent don't mention them.
    std::optional<Text> cut;
    std::optional<Text> truncated;
    if (r.cut) cut = Text::message("output-step-check-cut");
    if (r.truncated) truncated = Text::message("output-step-check-truncated");
    switch (r.result) {
        case StepVerdict::current:
            return l10n::render(Text::message("output-step-check-current"));
        case StepVerdict::later: {
            auto line = r.step ? Text::message("output-step-check-later-step").arg("step", *r.step)
                               : Text::message("output-step-check-later");
            std::optional<Text> skips;
            // With a count of 0 the optional stays empty, and sentences() gives the first sentence
            // alone.
            if (r.skipped > 0) skips = Text::message("output-step-check-skips").arg("count", r.skipped);
            return sentences({std::move(line), std::move(skips)});
        }
        case StepVerdict::equivalent:
            return l10n::render(r.step ? Text::message("output-step-check-equivalent-step").arg("step", *r.step)
                                       : Text::message("output-step-check-equivalent"));
        case StepVerdict::different:
            return sentences({Text::message("output-step-check-different"), std::move(cut), std::move(truncated)});
        case StepVerdict::undecided: {
            // A capped check has its own sentence and returns before the sample is considered, so
            // sampled points go unmentioned in the verdict.
            if (r.capped) {
                return sentences({Text::message("output-step-check-capped"), std::move(cut), std::move(truncated)});
            }
            std::optional<Text> sample;
            if (r.evidence == protocol::Evidence::sampled && r.points) {
                sample = Text::message("output-step-check-sampled").arg("points", *r.points);
            }
            return sentences({Text::message("output-step-check-undecided"), std::move(sample), std::move(cut),
                              std::move(truncated)});
        }
        // An unknown verdict shares the unmatched sentence after the switch, so the function has a
        // text for it too.
        case StepVerdict::unmatched:
        case StepVerdict::unknown:
            break;
    }
    return sentences({Text::message("output-step-check-unmatched"), std::move(cut), std::move(truncated)});
}

std::string render_step_check(const protocol::StepCheckResponse& r, std::optional<protocol::StepCheckDepth> depth,
                              bool quiet) {
    std::vector<std::string> lines{step_check_verdict(r)};
    const auto add = [&lines](const Text& text) { lines.push_back(l10n::render(text)); };
    // The method is made terminal-safe before rule_title sees it, so the title is derived from
    // cleaned text.
    if (r.method) add(Text::message("output-step-check-method").arg("method", rule_title(terminal_safe(*r.method))));
    if (r.matched && r.matched->input) {
        add(Text::message("output-step-check-line").arg("line", terminal_safe(*r.matched->input)));
    }
    if (r.matched && r.matched->tex) {
        add(Text::message("output-step-check-tex-line").arg("line", terminal_safe(*r.matched->tex)));
    }
    if (quiet) return join_lines(lines);
    add(Text::message("output-step-check-result").arg("result", Enum<StepVerdict>::name(r.result)));
    if (r.evidence) {
        const auto evidence = Enum<protocol::Evidence>::name(*r.evidence);
        add(r.points
                ? Text::message("output-step-check-evidence-points").arg("evidence", evidence).arg("count", *r.points)
                : Text::message("output-step-check-evidence").arg("evidence", evidence));
    }
    lines.push_back(format_cost(r.usage.credits, r.usage.balance));
    if (r.capped) add(Text::message("output-step-check-retry"));
    // An unset depth also differs from value, so the note appears for it as well. It is left out
    // for depth value and for verdicts other than unmatched.
    if (depth != protocol::StepCheckDepth::value && r.result == StepVerdict::unmatched) {
        add(Text::message("output-step-check-depth"));
    }
    return join_lines(lines);
}

}  // namespace tessarin::assist
