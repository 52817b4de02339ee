#pragma once

// The block tests of a JSON string's text, for the reader and for the check
// of a document's written form: where a run of plain bytes stops, and the
// short plain string that ends within one block.

#include <cstddef>
#include <string_view>

#include "platform/byte_blocks.hpp"

namespace tessarin::protocol::json_blocks {

namespace blocks = platform::byte_blocks;

/// The lanes that end a run of plain bytes in a string: a quote, a
/// backslash, a control, or a byte above ASCII.
inline auto string_stops(const blocks::Block& b) noexcept {
    return (b.values < 0x20) | (b.bytes == '"') | (b.bytes == '\\');
}

/// Where the closing quote stands of the string whose text starts at `start`
/// when that text is printable ASCII without escapes and ends within one
/// block, as most names and short values do; npos for any other string,
/// which the full scan reads.
inline std::size_t short_plain_end(std::string_view text, std::size_t start) noexcept {
    if (start + blocks::kSize > text.size()) return std::string_view::npos;
    const blocks::Block block = blocks::load(text.data() + start);
    const unsigned stops = blocks::lane_bits(string_stops(block));
    // The first stop, when it is the quote: told from the lanes, not by
    // reading the byte again once its place is known.
    if ((stops & (0U - stops) & blocks::lane_bits(block.bytes == '"')) == 0) return std::string_view::npos;
    return start + static_cast<std::size_t>(__builtin_ctz(stops));
}

}  // namespace tessarin::protocol::json_blocks
