/*
 * Renders call patterns of built-in functions from their table entries. format_usage finds the
 * overload for an argument count and joins one text per position, taken from position_text.
 * usage_for_counts repeats this over a range of counts, and usage_summary joins the resulting
 * lines into one phrase.
 */
#include "syntax/usage.hpp"

#include <fmt/format.h>

#include "syntax/builtins.hpp"

namespace tessarin::syntax {
namespace {

std::string position_text(const BuiltinFunction& f, std::uint64_t k) {
    const SlotKind slot = f.slot_at(k);
    const std::optional<std::string_view> name = f.param_name_at(k);
    switch (slot.tag) {
        case SlotKind::Positional:
            // A named position that is also an option keyword shows its value hint, any other its
            // plain name.
            if (name) return option_keyword(*name) ? keyword_value_hint(*name) : std::string(*name);
            // Unnamed positions are numbered from 1, so k = 1 gives "arg2".
            return k == 0 ? std::string("expr") : fmt::format("arg{}", k + 1);
        case SlotKind::Keyword:
            return keyword_value_hint(slot.keyword);
        case SlotKind::Iterator:
            return std::string(name.value_or("x = a..b"));
        case SlotKind::PointWithKeyword:
            return "x = a, " + keyword_value_hint(slot.keyword);
        case SlotKind::Point:
            return "x = a";
        case SlotKind::Variables:
            return std::string(name.value_or("variables"));
        case SlotKind::VariableList:
            return "[x, ...]";
        case SlotKind::Variable:
            return "x";
    }
    return "arg";  // unreachable: every tag is handled above
}

}  // namespace

std::string format_usage(std::string_view canonical, std::uint64_t count, bool more) {
    const BuiltinFunction* f = lookup_builtin_overload(canonical, count);
    if (!f) return fmt::format("{}(...)", canonical);
    std::string out(f->name);
    out += '(';
    for (std::uint64_t k = 0; k < count; ++k) {
        if (k > 0) out += ", ";
        out += position_text(*f, k);
    }
    // With no position before it the ellipsis takes no comma, as in "name(...)".
    if (more) out += count > 0 ? ", ..." : "...";
    out += ')';
    return out;
}

std::vector<std::string> usage_for_counts(std::string_view canonical, std::uint64_t least, std::uint64_t most) {
    std::vector<std::string> lines;
    if (most == kUnbounded) {
        lines.push_back(format_usage(canonical, least, true));
    } else if (most >= least) {
        // The end test follows the push, so `count` is never stepped past `most`; a `count <=
        // most` condition could not fail for the largest 64-bit value.
        for (std::uint64_t count = least;; ++count) {
            lines.push_back(format_usage(canonical, count, false));
            if (count == most) break;
        }
    }
    return lines;
}

std::string usage_summary(std::string_view canonical, std::uint64_t least, std::uint64_t most) {
    const std::vector<std::string> lines = usage_for_counts(canonical, least, most);
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Only the last separator is " or ", so three lines read "a, b or c".
        if (i > 0) out += i + 1 == lines.size() ? " or " : ", ";
        out += lines[i];
    }
    return out;
}

}  // namespace tessarin::syntax
