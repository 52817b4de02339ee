#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

/// Near names for a word the program does not know: the "did you mean" list,
/// the similarity measure behind it, and the joining of names as alternatives.
namespace tessarin::suggest {

/// At most three of `known`, nearest to `word` first, spelled as in `known`.
/// Case is ignored (full Unicode lower-case mapping); a candidate is kept when
/// it lies within the allowed distance (a third of the word's length, at least
/// 2) or when one of the two begins with the other and the word has 2 bytes or
/// more. Ties keep the order of `known`.
std::vector<std::string> did_you_mean(std::string_view word, std::span<const std::string> known);
std::vector<std::string> did_you_mean(std::string_view word, std::span<const std::string_view> known);

/// The full Unicode lower-case mapping of `text`.
std::string to_lower(std::string_view text);

/// Jaro similarity over Unicode scalar values, case-sensitive: 1 for equal
/// texts, 0 when no character matches.
double jaro(std::string_view a, std::string_view b);

/// Indices of the `names` whose Jaro similarity to `word` is strictly above
/// `threshold`, most similar first; of equally similar names the later one in
/// `names` comes first, so `front()` is the one suggestion to make.
std::vector<std::size_t> similar_names(std::string_view word, std::span<const std::string_view> names,
                                       double threshold = 0.7);

/// Builds the sentence of two or three quoted names as alternatives. The
/// message catalogue supplies it (its "or" messages); `or_joiner` is the plain
/// form with a fixed connective word.
using OrJoiner = std::function<std::string(std::span<const std::string> quoted)>;

/// Joins the names with " <connective> " between them.
OrJoiner or_joiner(std::string connective);

/// The joiner in the catalogue's words ("common-or-2", "common-or-3").
std::string catalogue_or(std::span<const std::string> quoted);

/// The names as alternatives, each in backticks: none gives "", one gives the
/// quoted name, two or more go through `join` (with at most the first three).
std::string or_list(std::span<const std::string> names, const OrJoiner& join);

}  // namespace tessarin::suggest
