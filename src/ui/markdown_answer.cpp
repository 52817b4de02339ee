#include "src/ui/markdown_answer.hpp"

#include <algorithm>
#include <vector>

#include "assist/render/amounts.hpp"
#include "l10n/render.hpp"
#include "src/ui/rich_answer.hpp"

namespace tessarin::ui {

namespace {

using protocol::ShowPart;
using protocol::Status;

std::string field(std::string_view key, std::string_view value) {
    return "- **" + field_label(key) + ":** " + std::string(value);
}

/// The byte count of the leading white space of `line`.
std::size_t indent_bytes(std::string_view line) {
    std::size_t n = 0;
    while (n < line.size() && (line[n] == ' ' || line[n] == '\t')) ++n;
    return n;
}

bool is_ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

/// The characters a backslash escapes in CommonMark.
bool is_ascii_punctuation(char c) {
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

/// `text` with each line end ("\r\n", "\r" or "\n") as one space, kept in
/// `storage` when there is one: a line end would let what follows start a
/// block of its own.
std::string_view one_line(std::string_view text, std::string& storage) {
    if (text.find_first_of("\r\n") == std::string_view::npos) return text;
    storage.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            storage += ' ';
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            storage += c;
        }
    }
    return storage;
}

/// An underscore between two letters or digits can neither open nor close
/// emphasis (`by_parts`, `x_0`).
bool inert_underscore(std::string_view text, std::size_t at) {
    return at > 0 && at + 1 < text.size() && is_ascii_alnum(text[at - 1]) && is_ascii_alnum(text[at + 1]);
}

/// A character that opens a code span, emphasis, strikethrough, a link or
/// picture, HTML or mathematics wherever it stands.
bool opens_inline(char c) { return c == '`' || c == '*' || c == '~' || c == '[' || c == ']' || c == '<' || c == '$'; }

/// Whether `tex` between dollars reads in Markdown as the characters it is:
/// no code span, emphasis, link, HTML, entity or line end can form in it, no
/// backslash escapes anything, and no dollar ends the mathematics early.
bool inert_tex(std::string_view tex) {
    for (std::size_t i = 0; i < tex.size(); ++i) {
        if (opens_inline(tex[i])) return false;
        switch (tex[i]) {
            case '&':
            case '\r':
            case '\n':
                return false;
            case '\\':
                // The last backslash would escape the closing dollar.
                if (i + 1 == tex.size() || is_ascii_punctuation(tex[i + 1])) return false;
                ++i;
                break;
            case '_':
                // Only an underscore after a letter or digit cannot open emphasis.
                if (i == 0 || !is_ascii_alnum(tex[i - 1])) return false;
                break;
            default:
                break;
        }
    }
    return true;
}

/// Whether a line of `text` would open a fenced code block: three backticks
/// or more, and no backtick after them on the line (a code span at the start
/// of a line has its closing fence there).
bool opens_fence(std::string_view text) {
    const std::size_t run = std::min(text.find_first_not_of('`'), text.size());
    return run >= 3 && text.find('`', run) == std::string_view::npos;
}

/// The text after a numbered step's marker, kept from opening a block inside
/// its list item: no leading white space (four spaces would begin code),
/// and a first character that would begin a heading, quote, list, fence,
/// HTML or link definition escaped.
std::string item_start(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    std::string out;
    out.reserve(text.size() + 1);
    const auto marker_end = [&text](std::size_t at) {
        return at + 1 == text.size() || text[at + 1] == ' ' || text[at + 1] == '\t';
    };
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    if (digits > 0 && digits < text.size() && (text[digits] == '.' || text[digits] == ')') && marker_end(digits)) {
        out.append(text.substr(0, digits));
        out += '\\';
        out.append(text.substr(digits));
        return out;
    }
    if (!text.empty()) {
        const char c = text.front();
        const bool opens = c == '#' || c == '>' || c == '<' || c == '[' || c == '~' ||
                           ((c == '-' || c == '+' || c == '*') && (marker_end(0) || text[1] == c)) || opens_fence(text);
        if (opens) out += '\\';
    }
    out.append(text);
    return out;
}

bool is_numbered(std::string_view body) {
    const std::size_t dot = body.find(". ");
    if (dot == std::string_view::npos || dot == 0) return false;
    return std::all_of(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(dot),
                       [](char c) { return c >= '0' && c <= '9'; });
}

/// Calls `found(at, length)` for each run of backticks in `text`, in order.
template <class Found>
void for_each_backtick_run(std::string_view text, Found&& found) {
    for (std::size_t at = text.find('`'); at != std::string_view::npos;) {
        const std::size_t end = std::min(text.find_first_not_of('`', at), text.size());
        found(at, end - at);
        at = text.find('`', end);
    }
}

/// A run of backticks in a text, and the later run of its length that
/// closes it as a code span (0: none does; the first run closes nothing).
struct BacktickRun {
    std::size_t at = 0;
    std::size_t length = 0;
    std::size_t closed_by = 0;
};

/// What a code span shows of the text between its fences, as CommonMark
/// reads it: one space is taken from each end when both ends are spaces and
/// something else lies between.
std::string_view span_content(std::string_view inside) {
    if (inside.size() >= 2 && inside.front() == ' ' && inside.back() == ' ' &&
        inside.find_first_not_of(' ') != std::string_view::npos) {
        return inside.substr(1, inside.size() - 2);
    }
    return inside;
}

/// `content` as a code span that shows exactly it: fenced with a run longer
/// than any inside, and padded with a space at each end when it begins or
/// ends with a backtick or a space (which `span_content` takes off again),
/// unless it is all spaces (which CommonMark keeps whole).
void append_code_span(std::string_view content, std::string& out) {
    std::size_t longest = 0;
    for_each_backtick_run(content,
                          [&longest](std::size_t, std::size_t length) { longest = std::max(longest, length); });
    const std::string fence(longest + 1, '`');
    const bool pad =
        !content.empty() && content.find_first_not_of(' ') != std::string_view::npos &&
        (content.front() == '`' || content.front() == ' ' || content.back() == '`' || content.back() == ' ');
    out += fence;
    if (pad) out += ' ';
    out.append(content);
    if (pad) out += ' ';
    out += fence;
}

/// `text[i]` appended to `out` as literal text, with a backslash before it
/// when it would be markup where it stands.
void append_escaped(std::string_view text, std::size_t i, std::string& out) {
    const char c = text[i];
    if (opens_inline(c)) out += '\\';
    switch (c) {
        case '\\':
            // A backslash before a letter is itself; before punctuation
            // (or last, before the words that follow) it would escape.
            if (i + 1 == text.size() || is_ascii_punctuation(text[i + 1])) out += '\\';
            break;
        case '_':
            if (!inert_underscore(text, i)) out += '\\';
            break;
        case '&':
            // Only "&" before a name or "#" could be an entity.
            if (i + 1 < text.size() && (is_ascii_alnum(text[i + 1]) || text[i + 1] == '#')) out += '\\';
            break;
        default:
            break;
    }
    out += c;
}

}  // namespace

MarkdownDerivation::MarkdownDerivation(Write write) : write_(std::move(write)) {}

void MarkdownDerivation::line(std::string_view line) {
    const std::size_t indent = indent_bytes(line);
    const std::string_view body = line.substr(indent);
    const bool is_indented = indent > 0;
    if (is_indented != indented_ && (!any_ || empty_rows_ == 0)) push(std::string());
    if (!is_indented) {
        push(std::string(line));
        push(std::string());
        indented_ = false;
        return;
    }
    indented_ = true;
    const std::string prefix(3 * ((indent > 2 ? indent - 2 : 0) / 2), ' ');
    if (body.size() >= 2 && body.starts_with("= ")) {
        if (any_) end_last_with_break();
        push(prefix + "   = " + code_span(body.substr(2)));
    } else if (is_numbered(body)) {
        const std::size_t text = body.find(". ") + 2;
        push(prefix + std::string(body.substr(0, text)) + item_start(body.substr(text)));
    } else {
        push(prefix + "   " + std::string(body));
    }
}

void MarkdownDerivation::finish() {
    // Empty lines at the end are dropped.
    empty_rows_ = 0;
    if (last_) write_(std::move(*last_));
    last_.reset();
}

void MarkdownDerivation::push(std::string&& line) {
    any_ = true;
    if (line.empty()) {
        ++empty_rows_;
        return;
    }
    write_held(empty_rows_);
    last_ = std::move(line);
}

void MarkdownDerivation::write_held(std::size_t empty_rows) {
    if (last_) write_(std::move(*last_));
    last_.reset();
    for (; empty_rows > 0; --empty_rows) write_(std::string());
    empty_rows_ = 0;
}

void MarkdownDerivation::end_last_with_break() {
    if (empty_rows_ == 0) {
        *last_ += '\\';
        return;
    }
    // The last line is empty: it becomes the break alone.
    write_held(empty_rows_ - 1);
    last_ = "\\";
}

std::vector<std::string> markdown_derivation(std::span<const std::string> text) {
    std::vector<std::string> out;
    MarkdownDerivation markdown([&out](std::string&& line) { out.push_back(std::move(line)); });
    for (const std::string& line : text) markdown.line(line);
    markdown.finish();
    return out;
}

std::string code_span(std::string_view text) {
    std::string flat;
    text = one_line(text, flat);
    if (text.find('`') == std::string_view::npos) return "`" + std::string(text) + "`";
    // Two backticks would close the usual double fence: fence with more
    // backticks than the longest run instead.
    std::size_t longest = 0;
    bool pair = false;
    for_each_backtick_run(text, [&](std::size_t, std::size_t length) {
        longest = std::max(longest, length);
        pair = pair || length == 2;
    });
    const std::string fence(pair ? longest + 1 : 2, '`');
    return fence + " " + std::string(text) + " " + fence;
}

std::string markdown_text(std::string_view text) {
    std::string flat;
    text = one_line(text, flat);
    std::string out;
    out.reserve(text.size());
    const auto escape = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) append_escaped(text, i, out);
    };
    // A run of backticks opens a code span that the next run of the same
    // length closes, as CommonMark reads it; a run that nothing closes is text.
    std::vector<BacktickRun> runs;
    for_each_backtick_run(text, [&runs](std::size_t at, std::size_t length) { runs.push_back({at, length, 0}); });
    std::vector<std::size_t> next_of_length;
    for (std::size_t r = runs.size(); r-- > 0;) {
        if (next_of_length.size() <= runs[r].length) next_of_length.resize(runs[r].length + 1, 0);
        runs[r].closed_by = next_of_length[runs[r].length];
        next_of_length[runs[r].length] = r;
    }
    std::size_t written = 0;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        if (runs[r].closed_by == 0) continue;
        const BacktickRun& open = runs[r];
        const BacktickRun& close = runs[open.closed_by];
        escape(written, open.at);
        append_code_span(span_content(text.substr(open.at + open.length, close.at - open.at - open.length)), out);
        written = close.at + close.length;
        r = open.closed_by;
    }
    escape(written, text.size());
    return out;
}

std::string tex_math(std::string_view tex) {
    if (inert_tex(tex)) return "$" + std::string(tex) + "$";
    return "$" + code_span(tex) + "$";
}

void write_markdown_answer(const protocol::QueryResponse& response, const assist::RenderOptions& options,
                           const assist::AnswerLists* lists, const std::function<void(std::string_view)>& write) {
    static constexpr assist::TextMarkup markup{.text = &markdown_text, .quote = &code_span};
    bool first = true;
    const auto line = [&](std::string_view text) {
        if (!first) write("\n");
        first = false;
        if (!text.empty()) write(text);
    };
    const auto& result = response.result;
    if (options.shows(ShowPart::result) && !options.query.empty()) line(field("query", code_span(options.query)));
    if (options.shows(ShowPart::result) && result) {
        line(field("result", code_span(result->input ? *result->input : result->tex.value_or(""))));
    }
    if (result && result->tex && options.shows(ShowPart::tex) && (!options.shows(ShowPart::result) || result->input)) {
        line(field("tex", tex_math(*result->tex)));
    }
    if (options.shows(ShowPart::cost)) {
        std::string cost = assist::format_credits(response.usage.credits);
        if (response.usage.balance) {
            cost = render_text_to_string(Text::message("output-rich-cost-balance")
                                             .arg("credits", cost)
                                             .arg("balance", assist::format_amount(*response.usage.balance)));
        }
        line(field("cost", cost));
    }
    if (options.shows(ShowPart::status) && !(response.status == Status::solved && options.status_if_unsolved)) {
        std::string value(protocol::Enum<Status>::name(response.status));
        if (auto note = assist::render_limit_note(response, options.has_ceiling, options.ceiling)) {
            value += " " + *note;
        }
        line(field("status", value));
    }
    if (response.error && (options.shows(ShowPart::status) || options.errors)) {
        if (auto error = assist::render_query_error(response, &markup)) {
            std::string_view text = *error;
            if (text.starts_with("error: ")) text.remove_prefix(7);
            line(field("error", text));
        }
    }
    const auto methods = assist::answer_methods(response, lists);
    if (options.shows(ShowPart::methods) && !methods.empty()) {
        std::string ids;
        methods.each(
            [&ids](const protocol::MethodRef& method) { ids += (ids.empty() ? "" : ", ") + code_span(method.id); });
        line(field("methods", ids));
    }
    if (options.shows(ShowPart::check) && response.check) {
        line(field("check", markdown_text(assist::format_check(*response.check))));
    }
    if (options.shows(ShowPart::notes)) {
        for (const auto& note : assist::render_query_notes(response, options, lists, &markup))
            line(field("notes", note.body));
    }
    if (options.shows(ShowPart::steps) && response.steps) {
        if (!first) line("");
        line("## " + render_text_to_string(Text::message("output-markdown-steps")));
        line("");
        const assist::DerivationOptions derivation{.verbose = options.verbose,
                                                   .why = options.verbose || options.why,
                                                   .flat = false,
                                                   .detail = options.detail,
                                                   .markup = &markup};
        MarkdownDerivation markdown([&line](std::string&& text) { line(text); });
        assist::write_derivation_lines(*response.steps, derivation, false, lists,
                                       [&markdown](std::string&& text) { markdown.line(text); });
        markdown.finish();
    }
}

std::string markdown_answer(const protocol::QueryResponse& response, const assist::RenderOptions& options,
                            const assist::AnswerLists* lists) {
    std::string out;
    write_markdown_answer(response, options, lists, [&out](std::string_view text) { out += text; });
    return out;
}

}  // namespace tessarin::ui
