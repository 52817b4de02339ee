#pragma once

// The generated rows behind syntax/builtins.hpp. builtin_data.cpp is produced by
// gen_builtin_data.py from builtin_data.in.txt as plain numbers into one text,
// so that the program's image holds no pointer to relocate at start-up (the
// rows would otherwise cost every command, --version too, a relocation per
// name). builtins.cpp makes the rows' views from them on first use; use the
// look-ups of builtins.hpp rather than these.

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/packed_text.hpp"
#include "syntax/builtin_slots.hpp"

namespace tessarin::syntax::detail {

using platform::PackedRange;
using platform::PackedText;

struct PackedSlot {
    SlotKind::Tag tag = SlotKind::Positional;
    PackedText keyword;  ///< empty for the kinds without a keyword
};

struct PackedFunction {
    bool has_arity = false;
    std::uint64_t least = 0;
    std::uint64_t most = 0;
    SlotKind::Tag rest_slot = SlotKind::Positional;
    PackedText name;
    PackedText canonical;
    PackedRange slots;
    PackedRange param_names;
    bool unreserved = false;
    std::uint8_t family = 0;
};

struct PackedArityRow {
    PackedText name;
    std::uint64_t least = 0;
    std::uint64_t most = 0;
};

struct PackedBuiltins {
    std::string_view text;
    std::span<const PackedSlot> slots;
    std::span<const PackedText> params;
    std::span<const PackedFunction> functions;   ///< the 895 entries in table order
    std::span<const PackedArityRow> arity_rows;  ///< the 324 rows sorted by name in byte order
};

/// The shipped rows (the generated source defines it).
PackedBuiltins packed_builtins();

}  // namespace tessarin::syntax::detail
