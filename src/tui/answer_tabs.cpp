/*
 * Turns a history entry into the styled lines of an answer tab, and into the plain text that
 * copying that tab yields. tab_body and copy_text branch first on the entry's outcome (an answer,
 * a failure, a stored preview or an ask) and then, for answers and asks, on the tab. Computed
 * answers pass through a cleaned copy and a page layout before they become lines, while an ask is
 * put together from a head, its streamed text and a tail. Drawing uses the appearance the caller
 * passes in, whereas copying reads the current one itself. Several copies are made by drawing the
 * tab and flattening its lines, so a change to the drawing also changes what is copied.
 */
#include "src/tui/answer_tabs.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "assist/render/amounts.hpp"
#include "assist/render/steps.hpp"
#include "platform/secret_mask.hpp"
#include "platform/terminal_safe.hpp"
#include "platform/utf8_text.hpp"
#include "protocol/safe_copy.hpp"
#include "protocol/text_utils.hpp"
#include "l10n/render.hpp"
#include "src/ui/canvas.hpp"
#include "src/ui/highlight.hpp"
#include "src/ui/latex/convert.hpp"
#include "src/ui/lines.hpp"
#include "src/ui/math/styled.hpp"
#include "src/ui/math/typeset.hpp"
#include "src/ui/notices.hpp"

namespace tessarin::tui {

namespace {

using protocol::QueryResponse;
using protocol::Status;
using term::Modifier;
using term::TextLine;
using term::TextRun;
using view::Appearance;
using view::Rule;

TextLine tab_line(std::vector<TextRun> runs) { return TextLine{std::move(runs), {}, {}}; }
TextLine styled_line(std::string text, const term::TextStyle& style) {
    return tab_line({TextRun{std::move(text), style}});
}
TextLine muted_message(std::string_view id, const Appearance& look) {
    return styled_line(render_message_id(id), view::rule_style(Rule::muted, look));
}

// Both conditions are needed: without Unicode the linear form is used whatever the math setting
// says.
bool typeset_on(const Appearance& look) {
    return look.unicode && look.settings.math != ui::appearance::MathStyle::linear;
}

std::string status_word(Status status) { return std::string(protocol::Enum<Status>::name(status)); }

// The glyph and word of a status, one run in the status's rule.
TextRun status_run(Status status, const Appearance& look) {
    const auto [glyph, rule] = view::status_glyph(status, look);
    return TextRun{std::string(glyph) + " " + status_word(status), view::rule_style(rule, look)};
}

// A text of one line: trimmed, cleaned, its line feeds turned into spaces.
std::string one_line(std::string_view text) {
    std::string out = platform::terminal_safe(platform::trim_white_space(text));
    std::replace(out.begin(), out.end(), '\n', ' ');
    return out;
}

// An entry stamped in the future has age 0, since the unsigned subtraction would otherwise wrap.
std::uint64_t age_of(const HistoryEntry& entry) {
    const std::uint64_t now = unix_now();
    return now > entry.at ? now - entry.at : 0;
}

const QueryResponse& response_of(const EntryOutcome::Answer& answer) {
    static const QueryResponse none{};
    return answer.response ? *answer.response : none;
}

// The primary query when it was answered, else the last answered one.
const ask::AskQuery* answered_query(const ask::AskOutcome& outcome) {
    const auto answered = [](const ask::AskQuery& q) {
        return std::holds_alternative<ask::AskQueryResult::Answered>(q.result.value);
    };
    // A primary query that is still pending or has failed does not count. With queries 1, 2 and 3,
    // primary 2 pending and the others answered, the search from the back gives 3. The pointer
    // leads into the outcome and lasts no longer than its list of queries.
    if (outcome.primary) {
        for (const ask::AskQuery& q : outcome.queries)
            if (q.id == *outcome.primary && answered(q)) return &q;
    }
    for (auto it = outcome.queries.rbegin(); it != outcome.queries.rend(); ++it)
        if (answered(*it)) return &*it;
    return nullptr;
}

// The query must hold an answer, or std::get throws; callers pass what answered_query returned.
const QueryResponse& answer_of(const ask::AskQuery& query) {
    return std::get<ask::AskQueryResult::Answered>(query.result.value).response;
}

// A non-null pointer leads to an optional that has a value, which is why callers may dereference
// it twice. It points into the response, so the response has to outlive it.
const std::optional<std::string>* tex_of(const QueryResponse& response) {
    if (!response.result || !response.result->tex) return nullptr;
    return &response.result->tex;
}

// An error of the ask outranks the answers its queries got. Without either, the ask counts as
// solved, because it may have been answered in text alone; draw_ask_card therefore calls this only
// once the ask is finished.
Status ask_status(const ask::AskOutcome& outcome) {
    if (outcome.error) return Status::error;
    if (const ask::AskQuery* q = answered_query(outcome)) return answer_of(*q).status;
    return Status::solved;
}

// The Steps tab gets the derivation alone; the Result tab gets result, status and notes, and is
// the one that also lists errors. This keeps the two tabs from showing the same part twice.
assist::RenderOptions rich_options(const HistoryEntry& entry, std::string query, bool steps_tab) {
    assist::RenderOptions options;
    options.query = std::move(query);
    if (steps_tab) {
        options.sections = {protocol::ShowPart::steps};
    } else {
        options.sections = {protocol::ShowPart::result, protocol::ShowPart::status, protocol::ShowPart::notes};
        options.errors = true;
    }
    options.status_if_unsolved = true;
    options.steps_requested = entry.options.steps;
    // Alternatives count as requested only together with steps, so asking for them without steps
    // has no effect here.
    options.alternatives_requested = entry.options.alternatives_on && entry.options.steps;
    options.why = entry.options.why;
    options.detail = entry.options.detail;
    return options;
}

// Cleans a copy of the whole response before the layout, so that the styled runs are built from
// text already stripped for the terminal and the entry itself is unchanged.
std::vector<TextLine> rich_of(const HistoryEntry& entry, const QueryResponse& response, std::string query,
                              bool steps_tab, std::uint16_t width, const Appearance& look) {
    const QueryResponse clean = protocol::terminal_safe_response(response);
    return view::rich_lines(
        ui::rich_answer(clean, rich_options(entry, std::move(query), steps_tab), typeset_on(look), width));
}

std::vector<TextLine> tex_lines(const std::string& tex, const Appearance& look) {
    return {tab_line({TextRun{platform::terminal_safe(tex), {}}}), tab_line({}), muted_message("tui-tex-hint", look)};
}

std::vector<TextLine> answer_body(const HistoryEntry& entry, const QueryResponse& response, AnswerTab tab,
                                  std::uint16_t width, bool show_query, const Appearance& look) {
    switch (tab) {
        case AnswerTab::Result: {
            // The query lines are built apart from the body, so they stay at the top even when the
            // response gives nothing to show and a message takes the place of the result.
            std::vector<TextLine> lines = view::query_lines(entry.query, width, show_query, look);
            std::vector<TextLine> body = rich_of(entry, response, entry.query, false, width, look);
            if (body.empty()) {
                lines.push_back(muted_message("tui-no-result", look));
            } else {
                std::move(body.begin(), body.end(), std::back_inserter(lines));
            }
            view::notice_lines(entry, lines, look);
            return lines;
        }
        case AnswerTab::Steps:
            // Tells apart steps that were requested but did not come from steps that were never
            // requested.
            if (!response.steps)
                return {muted_message(entry.options.steps ? "tui-no-steps-given" : "tui-no-steps-asked", look)};
            return rich_of(entry, response, entry.query, true, width, look);
        case AnswerTab::TeX:
            if (const auto* tex = tex_of(response)) return tex_lines(**tex, look);
            return {muted_message(entry.from_saved ? "tui-no-tex-saved" : "tui-no-tex", look)};
        case AnswerTab::Details:
            return view::details_lines(entry, response, look);
    }
    return {};
}

std::vector<TextLine> failure_body(const EntryOutcome::Failed& failed, const Appearance& look) {
    std::vector<TextLine> lines;
    for (std::size_t i = 0; i < failed.lines.size(); ++i) {
        const FailureLine& line = failed.lines[i];
        term::TextStyle style{};
        // The message lines get the error style. Of the others, the one at index 1, right after
        // the first line, is styled as the hint, and any further ones stay plain.
        if (line.is_message) {
            style = view::rule_style(Rule::error, look);
        } else if (i == 1) {
            style = view::rule_style(Rule::hint, look);
        }
        lines.push_back(styled_line(line.text, style));
    }
    return lines;
}

// Serves all four tabs, as the full answer is not at hand. An empty preview is left out along with
// its blank line, and the note about the missing answer ends the body either way.
std::vector<TextLine> stored_body(const HistoryEntry& entry, const EntryOutcome::Stored& stored, std::uint16_t width,
                                  bool show_query, const Appearance& look) {
    std::vector<TextLine> lines = view::query_lines(entry.query, width, show_query, look);
    if (!stored.preview.empty()) {
        lines.push_back(styled_line(stored.preview, term::TextStyle{}.adding(Modifier::bold)));
        lines.push_back(tab_line({}));
    }
    lines.push_back(muted_message("tui-saved-missing", look));
    return lines;
}

// One line of an ask's answer text: its indent, a heading in bold, a bullet,
// and the pieces between "**" alternately plain and bold.
TextLine ask_text_line(std::string_view line, bool typeset, const Appearance& look) {
    const std::string_view rest_all = platform::trim_white_space_start(line);
    // The indent is rebuilt from the number of bytes trimmed, so a leading tab becomes one space.
    std::vector<TextRun> runs{TextRun{std::string(line.size() - rest_all.size(), ' '), {}}};
    std::string_view rest = rest_all;
    bool heading = false;
    const std::size_t hashes = rest.find_first_not_of('#');
    // A heading needs at least one '#' and a space right after the last of them. "## Roots" gives
    // 2 and leaves "Roots", while "#tag" and a line of nothing but '#' stay ordinary text. The
    // npos test has to come before the index is used.
    if (hashes != 0 && hashes != std::string_view::npos && rest[hashes] == ' ') {
        heading = true;
        rest = platform::trim_white_space_start(rest.substr(hashes));
    }
    // Tested on what the heading step left, so "# - item" becomes a bold bullet. The space is
    // required, which keeps a line that opens with "**bold**" from being taken for a bullet.
    if (rest.size() >= 2 && (rest[0] == '-' || rest[0] == '*') && rest[1] == ' ') {
        rest.remove_prefix(2);
        runs.push_back(TextRun{look.unicode ? "\u2022 " : "- ", view::rule_style(Rule::muted, look)});
    }
    // Odd pieces lie between two markers. "a **b** c" splits into "a " (0), "b" (1) and " c" (2),
    // so only "b" turns bold. A marker without a partner, common while text is still arriving,
    // makes the rest of the line bold.
    std::size_t piece = 0;
    while (true) {
        const std::size_t stars = rest.find("**");
        for (TextRun run : ui::lines::result_line(rest.substr(0, stars), typeset)) {
            if (heading || piece % 2 == 1) run.style = run.style.adding(Modifier::bold);
            runs.push_back(std::move(run));
        }
        // At the last piece stars is npos, and the substr above has already taken the whole rest;
        // going on would add 2 to npos and cut at a wrong place.
        if (stars == std::string_view::npos) break;
        rest.remove_prefix(stars + 2);
        ++piece;
    }
    return tab_line(std::move(runs));
}

TextLine progress_line(const ask::AskOutcome& outcome) {
    return ui::ask_progress_word(outcome.phase.value_or(protocol::AskPhase::reading));
}

// Joins the three parts of the Result tab. The tail is told whether there is text, which decides
// where the progress word goes, and whether anything stands above it, which decides if a blank
// line is needed.
std::vector<TextLine> ask_answer(const HistoryEntry& entry, const ask::AskOutcome& outcome, std::uint16_t width,
                                 bool show_query, const Appearance& look, std::string_view secret) {
    std::vector<TextLine> lines = view::ask_head_lines(entry, show_query, look);
    const bool before = !lines.empty();
    // Text of an unfinished ask is passed as cut, because it may end in the middle of the secret.
    const std::vector<TextLine> text =
        view::ask_text_lines(platform::trim_white_space(outcome.text), !outcome.finished, secret, look);
    lines.insert(lines.end(), text.begin(), text.end());
    view::ask_tail_lines(entry, outcome, width, !text.empty(), before || !text.empty(), look, lines);
    return lines;
}

std::vector<TextLine> ask_body(const HistoryEntry& entry, const ask::AskOutcome& outcome, AnswerTab tab,
                               std::uint16_t width, bool show_query, const Appearance& look, std::string_view secret) {
    switch (tab) {
        case AnswerTab::Result:
            return ask_answer(entry, outcome, width, show_query, look, secret);
        case AnswerTab::Steps:
            return answer::draw_queries_tab(outcome, look);
        case AnswerTab::TeX:
            // Looks at one answered query only. If that one has no TeX the message is shown, even
            // when another query of the ask has some.
            if (const ask::AskQuery* q = answered_query(outcome)) {
                if (const auto* tex = tex_of(answer_of(*q))) return tex_lines(**tex, look);
            }
            return {muted_message("tui-no-tex-ask", look)};
        case AnswerTab::Details:
            return answer::draw_ask_card(entry, outcome, look);
    }
    return {};
}

// Lets the copy functions report an empty text as nothing to copy, so the user does not end up
// with an emptied clipboard.
std::optional<std::string> unless_empty(std::string text) {
    if (text.empty()) return std::nullopt;
    return text;
}

std::optional<std::string> answer_copy(const HistoryEntry& entry, const QueryResponse& response, AnswerTab tab) {
    switch (tab) {
        // Prefers the input form, then TeX. The error message is used only when there is no result
        // at all; a result with neither form copies nothing.
        case AnswerTab::Result:
            if (const auto& result = response.result)
                return unless_empty(result->input.value_or(result->tex.value_or("")));
            if (response.error) return unless_empty(response.error->message);
            return std::nullopt;
        case AnswerTab::Steps: {
            if (!response.steps) return std::nullopt;
            const assist::DerivationOptions options{.why = entry.options.why, .detail = entry.options.detail};
            std::string text;
            // Rebuilt from the response and not from the drawn tab, so line breaks come from the
            // derivation and not from the width of the window.
            for (const std::string& line : assist::render_derivation_lines(*response.steps, options, false)) {
                if (!text.empty()) text += '\n';
                text += line;
            }
            return unless_empty(std::move(text));
        }
        case AnswerTab::TeX:
            if (const auto* tex = tex_of(response)) return unless_empty(**tex);
            return std::nullopt;
        case AnswerTab::Details:
            return unless_empty(
                lines_to_plain_text(view::details_lines(entry, response, ui::appearance::appearance())));
    }
    return std::nullopt;
}

std::optional<std::string> ask_copy(const HistoryEntry& entry, const ask::AskOutcome& outcome, AnswerTab tab) {
    const Appearance& look = ui::appearance::appearance();
    switch (tab) {
        case AnswerTab::Result:
            // Copies the text as it came, with its "**" and "#" marks, where the screen shows them
            // as styles.
            return unless_empty(platform::terminal_safe(platform::trim_white_space(outcome.text)));
        case AnswerTab::Steps:
            return unless_empty(lines_to_plain_text(answer::draw_queries_tab(outcome, look)));
        case AnswerTab::TeX:
            if (const ask::AskQuery* q = answered_query(outcome)) {
                if (const auto* tex = tex_of(answer_of(*q))) return unless_empty(**tex);
            }
            return std::nullopt;
        case AnswerTab::Details:
            return unless_empty(lines_to_plain_text(answer::draw_ask_card(entry, outcome, look)));
    }
    return std::nullopt;
}

}  // namespace

// Drops the styles, trims the end of each line so that padding is not copied, and puts a line feed
// between lines but none after the last.
std::string lines_to_plain_text(std::span<const TextLine> lines) {
    std::string out;
    bool first = true;
    for (const TextLine& line : lines) {
        // A flag and not a test for empty output: a blank first line leaves the output empty but
        // still needs its line feed, so "" and "x" give "\nx".
        if (!first) out += '\n';
        first = false;
        std::string text;
        for (const TextRun& run : line.runs) text += run.text;
        out += platform::trim_white_space_end(text);
    }
    return out;
}

namespace view {

std::string tab_titles(bool ask, AnswerTab tab) {
    switch (tab) {
        case AnswerTab::Result:
            return render_message_id("tui-tab-result");
        case AnswerTab::Steps:
            return render_message_id(ask ? "tui-tab-queries" : "tui-tab-steps");
        case AnswerTab::TeX:
            return render_message_id("tui-tab-tex");
        case AnswerTab::Details:
            return render_message_id("tui-tab-details");
    }
    return {};
}

// For an answer this means no steps, for an ask no queries yet. A stored entry counts as empty,
// since its steps cannot be shown; a failed one does not.
bool second_tab_empty(const HistoryEntry& entry) {
    if (const auto* answer = std::get_if<EntryOutcome::Answer>(&entry.outcome.value))
        return !response_of(*answer).steps.has_value();
    if (const auto* ask = std::get_if<EntryOutcome::Ask>(&entry.outcome.value))
        return !ask->outcome || ask->outcome->queries.empty();
    return std::holds_alternative<EntryOutcome::Stored>(entry.outcome.value);
}

// The secret matters for asks alone, whose text may still be arriving. A failure and a stored
// entry draw the same body on each tab.
std::vector<TextLine> tab_body(const HistoryEntry& entry, AnswerTab tab, std::uint16_t width, bool show_query,
                               const Appearance& look, std::string_view secret) {
    const auto& value = entry.outcome.value;
    if (const auto* answer = std::get_if<EntryOutcome::Answer>(&value))
        return answer_body(entry, response_of(*answer), tab, width, show_query, look);
    if (const auto* failed = std::get_if<EntryOutcome::Failed>(&value)) return failure_body(*failed, look);
    if (const auto* stored = std::get_if<EntryOutcome::Stored>(&value))
        return stored_body(entry, *stored, width, show_query, look);
    // An ask is the one kind left at this point, so std::get cannot throw. A new kind of outcome
    // would need its own branch above.
    const auto& running = std::get<EntryOutcome::Ask>(value);
    if (!running.outcome) return ask_body(entry, ask::AskOutcome{}, tab, width, show_query, look, secret);
    return ask_body(entry, *running.outcome, tab, width, show_query, look, secret);
}

// Ends in a blank line when it gives anything, so the text can follow directly. A hidden or blank
// query gives no lines at all.
std::vector<TextLine> ask_head_lines(const HistoryEntry& entry, bool show_query, const Appearance& look) {
    if (!show_query || platform::trim_white_space(entry.query).empty()) return {};
    return {styled_line(one_line(entry.query), rule_style(Rule::muted, look)), tab_line({})};
}

// The order is clean, mask, convert. Masking has to see the text before the LaTeX conversion,
// which may rewrite characters of the secret so that it would no longer match. The settled pointer
// may be null; when given, it receives whether text that follows could still change how this piece
// reads.
std::vector<TextLine> ask_text_lines(std::string_view piece, bool cut, std::string_view secret, const Appearance& look,
                                     bool* settled) {
    const bool typeset = typeset_on(look);
    std::string shown = platform::terminal_safe(piece);
    if (!secret.empty())
        shown = cut ? platform::mask_secret_at_cut(shown, secret) : platform::mask_secret(shown, secret);
    if (typeset) {
        std::string converted = ui::latex::to_unicode(shown);
        // Display mathematics left open here would close in a later piece
        // and change how this one reads; "$$" after it shows whether it is.
        if (settled) *settled = ui::latex::to_unicode(shown + "$$") == converted + "$$";
        shown = std::move(converted);
    } else if (settled) {
        *settled = true;
    }
    std::vector<TextLine> lines;
    // Splitting comes after the conversion, so each line is styled from converted text.
    for (std::string_view line : ui::lines::split_lines(shown)) lines.push_back(ask_text_line(line, typeset, look));
    return lines;
}

// Adds, in this order, the progress word if there is no text yet, the result of the answered
// query, then the error or the progress word below the text, and last the notice.
void ask_tail_lines(const HistoryEntry& entry, const ask::AskOutcome& outcome, std::uint16_t width, bool has_text,
                    bool before, const Appearance& look, std::vector<TextLine>& lines) {
    // With no text the progress word stands above the result; with text it comes below, in the
    // last branch. The two conditions exclude each other, so it appears at most once.
    if (!has_text && !outcome.finished) {
        lines.push_back(progress_line(outcome));
        // Counts the progress word as something above, so that a result following it is set off by
        // a blank line.
        before = true;
    }
    if (const ask::AskQuery* q = answered_query(outcome)) {
        std::vector<TextLine> rich = rich_of(entry, answer_of(*q), q->query, false, width, look);
        if (!rich.empty()) {
            if (before) lines.push_back(tab_line({}));
            std::move(rich.begin(), rich.end(), std::back_inserter(lines));
        }
    }
    if (outcome.error) {
        lines.push_back(tab_line({}));
        lines.push_back(styled_line(platform::terminal_safe(outcome.error->message), rule_style(Rule::error, look)));
        if (outcome.error->hint)
            lines.push_back(styled_line(platform::terminal_safe(*outcome.error->hint), rule_style(Rule::hint, look)));
    } else if (has_text && !outcome.finished) {
        lines.push_back(tab_line({}));
        lines.push_back(progress_line(outcome));
    }
    notice_lines(entry, lines, look);
}

// Shows the query typeset if that adds something, otherwise as typed with highlighting. The
// closing blank line is part of the result, so callers can append the body directly.
std::vector<TextLine> query_lines(std::string_view query, std::uint16_t width, bool show, const Appearance& look) {
    if (!show || platform::trim_white_space(query).empty()) return {};
    std::vector<TextLine> lines;
    if (typeset_on(look)) {
        // Typesetting can give nothing for a query; lines then stays empty and the highlighted
        // form is used.
        if (auto rows = ui::math::typeset(query, width, false)) {
            std::vector<TextLine> typeset = ui::math::box_to_lines(*rows, false);
            if (typeset.size() > 1) {
                lines = std::move(typeset);
            } else if (typeset.size() == 1) {
                std::string text;
                for (const TextRun& run : typeset.front().runs) text += run.text;
                // A single row that differs from the query in spaces alone is passed over: a row
                // "x + 1" for the query "x+1" adds nothing, so the highlighted text is shown. More
                // than one row is always taken, as the typed line cannot show that layout.
                if (!protocol::equal_but_whitespace(text, query)) lines = std::move(typeset);
            }
        }
    }
    if (lines.empty()) lines.push_back(tab_line(ui::highlight::highlight(query)));
    // Dimming is added to the style a run already has, so the highlighting colours remain.
    for (TextLine& line : lines)
        for (TextRun& run : line.runs) run.style = run.style.adding(Modifier::dim);
    lines.push_back(tab_line({}));
    return lines;
}

// Query, status and cost are always listed; methods and check appear only when the response has
// them. Copying this tab uses the same rows.
std::vector<TextLine> details_lines(const HistoryEntry& entry, const QueryResponse& response, const Appearance& look) {
    std::vector<ui::canvas::CardRow> rows;
    rows.push_back({render_message_id("output-label-query"), ui::highlight::highlight(entry.query)});
    rows.push_back({render_message_id("output-label-status"), {status_run(response.status, look)}});
    const auto methods = assist::answer_methods(response, nullptr);
    if (!methods.empty()) {
        std::string ids;
        methods.each([&ids](const protocol::MethodRef& method) {
            // The separator goes in front of each id but the first, so "a" and "b" give "a, b"
            // with no comma left over.
            ids += (ids.empty() ? "" : ", ") + platform::terminal_safe(method.id);
        });
        rows.push_back(
            {render_message_id("output-label-methods"), {TextRun{ids, view::rule_style(Rule::function, look)}}});
    }
    if (response.check)
        rows.push_back({render_message_id("output-label-check"), {TextRun{assist::format_check(*response.check), {}}}});
    std::string cost = assist::format_credits(response.usage.credits);
    // For a saved answer the plain cost is wrapped in a message that also gives the age, so it
    // does not read as spent just now.
    if (entry.from_saved)
        cost = render_text_to_string(
            Text::message("tui-cost-saved").arg("credits", cost).arg("age", ui::ago_text(age_of(entry))));
    rows.push_back({render_message_id("output-label-cost"), {TextRun{cost, {}}}});
    return ui::canvas::card_lines(std::move(rows));
}

std::vector<TextLine> rich_lines(const ui::RichAnswer& page) {
    std::vector<TextLine> out;
    // The order of this list is the order on the page. An empty block is skipped together with its
    // separator, so a result and notes with nothing between them are still one blank line apart.
    for (const auto* block : {&page.result, &page.summary, &page.derivation, &page.notes}) {
        if (block->empty()) continue;
        if (!out.empty()) out.push_back(tab_line({}));
        out.insert(out.end(), block->begin(), block->end());
    }
    return out;
}

// Puts a blank line ahead of the notice even if nothing precedes it, so callers should add it
// last.
void notice_lines(const HistoryEntry& entry, std::vector<TextLine>& lines, const Appearance& look) {
    if (!entry.notice) return;
    lines.push_back(tab_line({}));
    lines.push_back(styled_line(*entry.notice, view::rule_style(Rule::muted, look)));
}

}  // namespace view

namespace answer {

std::vector<TextLine> draw_ask_card(const HistoryEntry& entry, const ask::AskOutcome& outcome, const Appearance& look) {
    std::vector<ui::canvas::CardRow> rows;
    rows.push_back({render_message_id("output-label-query"), {TextRun{one_line(entry.query), {}}}});
    std::vector<TextRun> status;
    // A status is worked out only for a finished ask, because ask_status would call one without
    // answers or errors solved. Until then the row shows the progress word.
    if (outcome.finished) {
        status.push_back(status_run(ask_status(outcome), look));
    } else {
        status = progress_line(outcome).runs;
    }
    rows.push_back({render_message_id("output-label-status"), std::move(status)});
    rows.push_back({render_message_id("output-label-queries"), {TextRun{std::to_string(outcome.queries.size()), {}}}});
    // The usage may be missing, as on an ask that was stopped or is still running; the cost row
    // and the note about limits are then left out.
    if (const auto& usage = outcome.usage) {
        const std::string cost =
            render_text_to_string(Text::message("tui-ask-cost")
                                      .arg("credits", assist::format_credits(usage->credits))
                                      .arg("model", assist::format_amount(usage->model_credits))
                                      .arg("engine", assist::format_amount(usage->engine_credits)));
        rows.push_back({render_message_id("output-label-cost"), {TextRun{cost, {}}}});
        if (auto note = ask::ask_limited_note(*usage))
            rows.push_back({render_message_id("output-label-notes"), {TextRun{std::move(*note), {}}}});
    }
    return ui::canvas::card_lines(std::move(rows));
}

// Each query takes two lines, its number and text and then its state, with a blank line between
// queries. The empty message depends on whether more queries may still come.
std::vector<TextLine> draw_queries_tab(const ask::AskOutcome& outcome, const Appearance& look) {
    const term::TextStyle muted = view::rule_style(Rule::muted, look);
    if (outcome.queries.empty())
        return {muted_message(outcome.finished ? "tui-no-queries" : "tui-no-queries-yet", look)};
    std::vector<TextLine> lines;
    for (const ask::AskQuery& query : outcome.queries) {
        if (!lines.empty()) lines.push_back(tab_line({}));
        std::string id = std::to_string(query.id);
        // Numbers are right-aligned to two places: 7 becomes " 7" and 12 stays. With the two
        // spaces added below, the query starts in the fifth column, in line with the four spaces
        // that open the detail line. From 100 on the head line shifts by one.
        if (id.size() < 2) id.insert(0, 2 - id.size(), ' ');
        std::vector<TextRun> head{TextRun{id + "  ", muted}};
        for (TextRun& run : ui::highlight::highlight(platform::terminal_safe(query.query)))
            head.push_back(std::move(run));
        lines.push_back(tab_line(std::move(head)));

        std::vector<TextRun> detail{TextRun{"    ", {}}};
        std::visit(
            [&](const auto& state) {
                using T = std::decay_t<decltype(state)>;
                if constexpr (std::is_same_v<T, ask::AskQueryResult::Pending>) {
                    detail.push_back(TextRun{look.unicode ? "\u2026" : ".", muted});
                } else if constexpr (std::is_same_v<T, ask::AskQueryResult::Failed>) {
                    detail.push_back(TextRun{std::string(view::status_glyph(Status::error, look).first) + " " +
                                                 platform::terminal_safe(state.error.message),
                                             view::rule_style(Rule::error, look)});
                } else {
                    const QueryResponse& response = state.response;
                    std::string text;
                    // Takes the input form and falls back to TeX. A missing result and one without
                    // text both end in the no-answer message.
                    if (response.result) text = response.result->input.value_or(response.result->tex.value_or(""));
                    if (text.empty()) {
                        detail.push_back(TextRun{render_message_id("output-ask-no-answer"), muted});
                    } else {
                        detail.push_back(TextRun{"= ", muted});
                        for (TextRun& run :
                             ui::lines::result_line_linear(platform::terminal_safe(text), typeset_on(look)))
                            detail.push_back(std::move(run));
                    }
                    // Solved is the expected case and goes unmarked; another status is added even
                    // when an answer is shown, since that answer may need to be read with it in
                    // mind.
                    if (response.status != Status::solved) {
                        detail.push_back(TextRun{"  ", {}});
                        detail.push_back(status_run(response.status, look));
                    }
                }
            },
            query.result.value);
        lines.push_back(tab_line(std::move(detail)));
    }
    return lines;
}

}  // namespace answer

namespace view {

// The text form of what tab_body draws. A failure joins its lines and a stored entry gives its
// preview, whatever the tab. An ask whose outcome is null has nothing to copy, whereas tab_body
// draws it as an empty one.
std::optional<std::string> copy_text(const HistoryEntry& entry, AnswerTab tab) {
    const auto& value = entry.outcome.value;
    if (const auto* answer = std::get_if<EntryOutcome::Answer>(&value))
        return answer_copy(entry, response_of(*answer), tab);
    if (const auto* failed = std::get_if<EntryOutcome::Failed>(&value)) {
        std::string text;
        for (std::size_t i = 0; i < failed->lines.size(); ++i) text += (i == 0 ? "" : "\n") + failed->lines[i].text;
        return unless_empty(std::move(text));
    }
    if (const auto* stored = std::get_if<EntryOutcome::Stored>(&value)) return unless_empty(stored->preview);
    const auto& running = std::get<EntryOutcome::Ask>(value);
    if (!running.outcome) return std::nullopt;
    return ask_copy(entry, *running.outcome, tab);
}

}  // namespace view
}  // namespace tessarin::tui
