#pragma once

// Near names for a function the query calls but the language does not know:
// the index of catalogue names, the ranked fuzzy match of
// completion and catalogue search, and the suggestions of the checker.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "assist/catalog.hpp"
#include "assist/lint_diagnostic.hpp"
#include "syntax/token.hpp"

namespace tessarin::assist {

/// How well `candidate` matches `query`, lower is better: 0 when it begins
/// with it, 1 when it holds it elsewhere, 2 plus the edit distance for a miss
/// of at most 2; none otherwise. Byte-exact: lower-case both for a match
/// without regard to case.
std::optional<unsigned> fuzzy_match(std::string_view candidate, std::string_view query);

/// One name of the index: a catalogue entry's name or one of its aliases.
struct CompletionName {
    std::string lower;                       ///< the name in lower case
    const FunctionInfo* function = nullptr;  ///< the entry it belongs to
    std::string_view name;                   ///< the name as the catalogue writes it
};

/// Every name of the catalogue's entries that are not internal, in catalogue
/// order, each entry's name before its aliases. Built once, on first use.
const std::vector<CompletionName>& completion_names();

/// The suggestions already ranked in one check, by called name as written.
/// Holds at most `kMaxMemoNames` names, so one check ranks at most that many.
struct SuggestionMemo {
    std::unordered_map<std::string, std::vector<std::string>> lists;
};

inline constexpr std::size_t kMaxMemoNames = 64;

/// At most three catalogue names near `name`, best first: names that extend
/// it, then by edit distance (two swapped neighbours count 1), then by name.
/// Empty once the memo is full and `name` is not in it.
const std::vector<std::string>& suggested_names(SuggestionMemo& memo, std::string_view name);

/// The warning for a call of `name` at `token` that the checker does not
/// know: "unknown_function", or "unknown_function.suggest" with one fix per
/// suggestion.
Diagnostic suggest_names(SuggestionMemo& memo, std::string_view name, const syntax::Token& token);

}  // namespace tessarin::assist
