#include "src/ui/math/typeset.hpp"

#include <iterator>
#include <string>
#include <utility>

#include "platform/utf8_text.hpp"
#include "src/ui/math/layout.hpp"
#include "syntax/big_stack.hpp"
#include "syntax/parser.hpp"

namespace tessarin::ui::math {

namespace {

/// Below this many bytes, or this many marks that nest, a text cannot nest
/// deep enough to need a stack of its own for the parse and the layout.
constexpr std::size_t kInlineBytes = 256;
constexpr std::size_t kInlineMarks = 128;

/// Whether the parse and the layout of `text` may recurse deeper than an
/// ordinary thread's stack allows. Only brackets, prefix and right-binding
/// signs (any non-ASCII sign among them) and a few keywords nest; the chains
/// of + * / and commas are walked without recursion, so a long product of
/// plain factors stays on the caller's stack, which saves starting a thread.
bool may_nest_deeply(std::string_view text) {
    if (text.size() < kInlineBytes) return false;
    std::size_t marks = 0;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80 || std::string_view("([{^-!'=<>:|&%?@#~").find(c) != std::string_view::npos) ++marks;
    }
    for (const std::string_view word : {"not", "if", "otherwise"}) {
        for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) ++marks;
    }
    return marks >= kInlineMarks;
}

constexpr std::string_view kContinuationIndent = "    ";

std::optional<std::vector<StyledLine>> typeset_parsed(std::string_view text, std::size_t width, bool stacked) {
    auto parsed = syntax::parse_query(text);
    if (!parsed || parsed->empty()) return std::nullopt;
    const auto& statements = *parsed;

    if (stacked && statements.size() == 1) {
        const MathContext ctx{.stacked = true, .max_rows = kMaxStackedRows};
        MathBox box = layout_node(ctx, statements.front(), true);
        if (!ctx.too_tall && box.width <= width) return std::move(box.lines);
    }

    MathBox linear;
    if (statements.size() == 1) {
        linear = layout_node(MathContext{false}, statements.front(), true);
    } else {
        std::vector<MathBox> boxes;
        boxes.reserve(statements.size());
        for (const auto& statement : statements) boxes.push_back(layout_node(MathContext{false}, statement, false));
        linear = join_boxes(std::move(boxes), "; ");
    }
    if (linear.lines.size() == 1 && linear.width > width) {
        return fold_row(std::move(linear.lines.front()), width);
    }
    return std::move(linear.lines);
}

}  // namespace

std::optional<std::vector<StyledLine>> typeset(std::string_view text, std::size_t width, bool stacked) {
    if (text.size() > kMaxTypesetBytes || platform::trim_white_space(text).empty()) return std::nullopt;
    auto work = [&] { return typeset_parsed(text, width, stacked); };
    if (!may_nest_deeply(text)) return work();
    auto ran = syntax::call_with_stack(syntax::kParserStackBytes, work);
    if (!ran) return std::nullopt;
    return std::move(*ran);
}

std::vector<StyledLine> fold_row(StyledLine row, std::size_t width) {
    std::vector<StyledLine> lines;
    StyledLine current;
    std::size_t current_width = 0;
    std::size_t at = 0;
    while (at < row.size()) {
        std::size_t end = at + 1;
        while (end < row.size() && !row[end].break_before) ++end;
        std::size_t group_width = 0;
        for (std::size_t k = at; k < end; ++k) group_width += span_width(row[k]);
        if (!current.empty() && current_width + group_width > width) {
            lines.push_back(std::move(current));
            current = StyledLine();
            current.push_back(make_span(std::string(kContinuationIndent), std::nullopt));
            StyledSpan& first = row[at];
            first.text = std::string(platform::trim_white_space_start(first.text));
            current_width = kContinuationIndent.size();
            group_width = 0;
            for (std::size_t k = at; k < end; ++k) group_width += span_width(row[k]);
        }
        current.insert(current.end(), std::make_move_iterator(row.begin() + static_cast<std::ptrdiff_t>(at)),
                       std::make_move_iterator(row.begin() + static_cast<std::ptrdiff_t>(end)));
        current_width += group_width;
        at = end;
    }
    if (!current.empty()) lines.push_back(std::move(current));
    return lines;
}

}  // namespace tessarin::ui::math
