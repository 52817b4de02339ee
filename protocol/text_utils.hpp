#pragma once

// Small text functions shared across the client. A character is one Unicode
// scalar value; white space is the Unicode White_Space property.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/utf8_text.hpp"

namespace tessarin::protocol {

using platform::is_white_space;

/// `text` without its white-space characters.
std::string remove_whitespace(std::string_view text);

/// `remove_whitespace(a) == remove_whitespace(b)`, without building either:
/// a short text is told apart from a long one after a few bytes.
bool equal_but_whitespace(std::string_view a, std::string_view b);

/// The texts of a line's styled pieces one after another; styles ignored.
template <class Pieces>
std::string concat_line_pieces(const Pieces& line) {
    std::string out;
    for (const auto& piece : line) out.append(piece.text);
    return out;
}

/// Splits a text into maximal runs of non-white-space characters.
struct WhitespaceWords {
    std::string_view rest;
    bool finished = false;
};

/// The next word, or none when the text is used up.
std::optional<std::string_view> next_whitespace_word(WhitespaceWords& state);

/// One row of the account usage table.
using UsageRow = std::array<std::string, 5>;

/// The most characters in column `column` (0 to 4) over the rows; none when
/// there are no rows.
std::optional<std::size_t> usage_table_column_width(std::span<const UsageRow> rows, std::size_t column);

}  // namespace tessarin::protocol
