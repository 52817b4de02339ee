#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tessarin::term {

/// True for the characters no cell may hold, since a terminal would act on
/// them instead of showing them: every C0 control (tab and line feed too),
/// DEL, the C1 controls, and the bidirectional marks, embeddings, overrides
/// and isolates.
bool is_unshowable(char32_t c) noexcept;

/// One cell's worth of text: a grapheme cluster and its display width
/// (0 for a cluster that starts with a zero-width character).
struct Symbol {
    std::string_view text;
    std::size_t width = 0;
};

/// Reads a text as the symbols a screen shows: unshowable characters are
/// dropped first, each byte that is not UTF-8 reads as U+FFFD, and what is
/// left is cut into grapheme clusters. A symbol's text stays valid until the
/// next call.
class SymbolReader {
public:
    explicit SymbolReader(std::string_view text) noexcept : text_(text) {}
    /// The next symbol, or false at the end.
    bool next(Symbol& out);

private:
    /// The next showable character at `pos_` (advancing it), or false.
    bool next_char(char32_t& c);

    std::string_view text_;
    std::size_t pos_ = 0;
    std::string cluster_;
    char32_t pending_ = 0;
    bool has_pending_ = false;
    std::int32_t state_ = 0;  // the grapheme breaker's
};

}  // namespace tessarin::term
