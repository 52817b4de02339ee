#pragma once

// The Markdown answer: each field a list item with a bold label, expressions
// as code spans, TeX as inline mathematics, the derivation as a section with
// its steps as an ordered list. Built from the terminal-safe copy of a
// response, which still holds line feeds and markup characters: every text
// of the service is written so that it reads as the text it is and cannot
// add blocks, links, pictures or HTML to the document; only its code spans
// stay code spans. It uses no colour.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "assist/render/query_text.hpp"
#include "protocol/response.hpp"

namespace tessarin::ui {

/// The document of `response`: lines joined by "\n", none after the last.
/// `lists`, when given, holds the answer's long lists in place of the
/// response's (then empty) ones.
std::string markdown_answer(const protocol::QueryResponse& response, const assist::RenderOptions& options,
                            const assist::AnswerLists* lists = nullptr);

/// The text of `markdown_answer` given to `write` in pieces as it is made:
/// the derivation is never held whole.
void write_markdown_answer(const protocol::QueryResponse& response, const assist::RenderOptions& options,
                           const assist::AnswerLists* lists, const std::function<void(std::string_view)>& write);

/// Derivation text lines as Markdown: unindented lines as paragraphs, the
/// numbered steps as an ordered list nested by indentation (a step's text
/// cannot open a block of its own inside its item), "= " lines as code spans
/// after a hard line break, other indented lines as continuations.
std::vector<std::string> markdown_derivation(std::span<const std::string> lines);

/// `markdown_derivation` a line at a time: each Markdown line is given to
/// `write` once no later line can change it (a "= " line ends the one before
/// with a break; empty lines at the end are dropped).
class MarkdownDerivation {
public:
    using Write = std::function<void(std::string&&)>;

    explicit MarkdownDerivation(Write write);
    void line(std::string_view line);
    /// Writes what is held but the empty lines at the end.
    void finish();

private:
    void push(std::string&& line);
    /// Writes the held line, then `empty_rows` empty lines; none stays held.
    void write_held(std::size_t empty_rows);
    void end_last_with_break();

    Write write_;
    bool any_ = false;
    bool indented_ = false;
    /// The last line that is not empty, and the empty lines after it, unwritten.
    std::optional<std::string> last_;
    std::size_t empty_rows_ = 0;
};

/// `text` as a Markdown code span: between single backticks, or, when it
/// holds backticks, between fences longer than a run inside it that would
/// close them, with a space inside each. A line end inside is one space.
std::string code_span(std::string_view text);

/// `text` as literal Markdown text inside a line: each line end one space,
/// and every character that could start a code span, emphasis,
/// strikethrough, a link or picture, HTML, an entity or mathematics
/// escaped with a backslash. Text without such characters stays as it is.
/// The text's own code spans (a run of backticks up to the next run of its
/// length) stay code spans showing what CommonMark shows of them: nothing
/// inside one is markup. A backtick that no run closes is escaped.
std::string markdown_text(std::string_view text);

/// TeX as inline mathematics: `$t$` when nothing in `t` means anything
/// to Markdown, else its code span between the dollars, so that it reaches
/// a reader (or a mathematics renderer) whole.
std::string tex_math(std::string_view tex);

}  // namespace tessarin::ui
