#pragma once

// Input that parses but was almost certainly meant otherwise: notations of
// other systems (`Sin[x]`, `limit(f, x, a)`, `integrate(f, x, a, b)`, `dy/dx`),
// a capitalised built-in name, and prose typed where mathematics was expected.
// The habit and capitalisation findings carry a fix that rewrites the input
// into the form most likely meant; the prose findings carry none.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "assist/lint_diagnostic.hpp"
#include "syntax/expr.hpp"
#include "syntax/token.hpp"

namespace tessarin::assist {

/// Hashes texts and views alike, so a set of names is searched without copies.
struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

/// The names a query uses outside juxtapositions; a name in it is not prose.
using NameSet = std::unordered_set<std::string, NameHash, std::equal_to<>>;

/// A finding of `key` with one fix of `fix_key` over the same span.
Diagnostic diagnostic_with_fix(Severity severity, const LintMessage& key, LintArgs args, std::uint32_t start,
                               std::uint32_t end, const LintMessage& fix_key, LintArgs fix_args,
                               std::string replacement);

/// A finding of `key` with the fix "Use <replacement>".
Diagnostic habit_diagnostic(Severity severity, const LintMessage& key, LintArgs args, std::uint32_t start,
                            std::uint32_t end, std::string replacement);

/// Appends the habit findings of `node` and of every node below it, each node
/// before its children, children in source order.
void lint_habits(std::string_view text, const syntax::Expr& node, std::vector<Diagnostic>& out);

/// The habit findings of `node` alone (not of the nodes below it).
void lint_habits_at(std::string_view text, const syntax::Expr& node, std::vector<Diagnostic>& out);

/// The warning for a call of `name` whose lower-case form is a built-in
/// function (`Sqrt(2)`), or none.
std::optional<Diagnostic> lint_capitalized_name(std::string_view name, const syntax::Token& token);

/// Appends the prose findings of every juxtaposition in `node`'s tree: runs of
/// two or more unknown words, and a capitalised function name or `lim`/`int`
/// written before its argument without parentheses.
void lint_reads_as_words(std::string_view text, const syntax::Expr& node, const NameSet& names_in_use,
                         std::vector<Diagnostic>& out);

/// The prose findings of one juxtaposition alone (not of those inside it).
void lint_reads_as_words_at(std::string_view text, const syntax::node::Juxtaposition& juxtaposition,
                            const NameSet& names_in_use, std::vector<Diagnostic>& out);

/// The text of `start..end` for quoting: as it is up to 40 bytes, else cut at
/// a word boundary with " …" appended; empty when the span is not a slice of
/// `text` on character boundaries.
std::string word_excerpt(std::string_view text, std::uint64_t start, std::uint64_t end);

/// True for the 54 Greek letter names that count as mathematics (alpha, ...,
/// Omega; case-sensitive).
bool is_greek_letter_name(std::string_view name);

}  // namespace tessarin::assist
