#pragma once

// Places in a table's one text, for tables that the build writes as plain
// numbers: an image holding views or pointers instead would have each one
// relocated by the loader, on every start, in pages it then copies.

#include <cstdint>
#include <string_view>

namespace tessarin::platform {

/// Bytes [offset, offset + size) of the text.
struct PackedText {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;

    constexpr std::string_view in(std::string_view text) const { return text.substr(offset, size); }
};

/// Rows [first, first + count) of a table.
struct PackedRange {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
};

}  // namespace tessarin::platform
