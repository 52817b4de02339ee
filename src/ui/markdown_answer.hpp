#pragma once

// The Markdown answer: each field a list item with a bold label, expressions
// as code spans, TeX as inline mathematics, the derivation as a section with
// its steps as an ordered list. Built from the terminal-safe copy of a
// response; it cleans no text itself and uses no colour.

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

/// Derivation text lines as Markdown: unindented lines as paragraphs, the
/// numbered steps as an ordered list nested by indentation, "= " lines as
/// code spans after a hard line break, other indented lines as continuations.
std::vector<std::string> markdown_derivation(std::span<const std::string> lines);

/// `text` as a Markdown code span: between single backticks, or, when it
/// holds backticks, between fences longer than a run inside it that would
/// close them, with a space inside each.
std::string code_span(std::string_view text);

}  // namespace tessarin::ui
