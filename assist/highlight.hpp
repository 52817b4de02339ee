#pragma once

// Token classes for colouring query text, computed from the text alone so
// that broken and incomplete input is classified as far as it lexes.

#include <cstdint>
#include <string_view>
#include <vector>

namespace tessarin::assist {

/// The highlighting class of a token (stable numbers: stored in boxes).
enum class TokenClass : std::uint8_t {
    Number = 0,
    String = 1,
    Function = 2,
    Call = 3,
    Name = 4,
    Constant = 5,
    Keyword = 6,
    Operator = 7,
    Punctuation = 8,
    Parameter = 9,
    Error = 10,
};

/// One classified byte range of an input; offsets past 4294967295 are stored
/// as 4294967295.
struct HighlightSpan {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    TokenClass token_class = TokenClass::Name;

    bool operator==(const HighlightSpan&) const = default;
};

/// The classes of every token of `text`, ordered by start (stable: a span that
/// could not be lexed comes after a token starting at the same offset). Line
/// ends and the end of input get no span.
std::vector<HighlightSpan> highlight_classes(std::string_view text);

}  // namespace tessarin::assist
