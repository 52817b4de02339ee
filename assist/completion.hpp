#pragma once

// Completion for the query input line: the functions, constants, keyword
// arguments and names already used that fit the word under the cursor,
// computed from the input text alone.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "assist/translations.hpp"

namespace tessarin::assist {

/// Where a completion item comes from (stable numbers).
enum class CompletionKind : std::uint8_t {
    Function = 0,
    Constant = 1,
    Keyword = 2,
    Variable = 3,
};

/// One candidate for the word under the cursor.
struct CompletionItem {
    std::string label{};   ///< the name offered
    std::string detail{};  ///< one line shown beside the label
    /// What replaces the word; for functions and keywords a snippet with
    /// placeholders "${n:default}" ("\}" and "\$" inside a default).
    std::string insert_text{};
    std::string documentation{};      ///< may be empty
    std::uint32_t replace_start = 0;  ///< byte offset where the replaced word starts
    std::uint32_t replace_end = 0;    ///< byte offset where it ends
    CompletionKind kind = CompletionKind::Function;

    bool operator==(const CompletionItem&) const = default;
};

/// Every candidate for the word at byte offset `cursor` of `text`, best first;
/// possibly empty. Matching ignores case; labels keep their own spelling.
std::vector<CompletionItem> complete_input(std::string_view text, std::uint64_t cursor, Language language);

/// The snippet that calls `name` as usage line `usage` shows ("f(a, b)" gives
/// "name(${1:a}, ${2:b})"): a "..." parameter gets no placeholder and one
/// written "a|b" offers "a".
std::string call_snippet(std::string_view name, std::string_view usage);

/// The tie-break rank of a common function name: "integrate" 0 up to "steps"
/// 23; every other label 24.
std::uint8_t function_name_priority(std::string_view label);

}  // namespace tessarin::assist
