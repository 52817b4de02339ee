#pragma once

// The shipped documentation records as the build writes them: plain numbers
// into one text and a few flat tables, so that the program's image holds no
// pointer to relocate at start-up (the records would otherwise cost every
// command, --version too, a relocation per text). documentation() makes the
// records' views from these on first use. For catalog_docs.cpp's users and the
// build tool only.

#include <cstdint>
#include <span>
#include <string_view>

#include "assist/catalog_docs.hpp"
#include "platform/packed_text.hpp"

namespace tessarin::assist {

using platform::PackedRange;
using platform::PackedText;

struct PackedParam {
    PackedText name;
    PackedRange shapes;
    PackedText about;
};

struct PackedVariant {
    PackedText name;
    PackedRange params;
    PackedText about;
    PackedRange examples;
    bool rest = false;
};

struct PackedFunction {
    PackedText name;
    bool has_arity = false;
    std::uint64_t least = 0;
    std::uint64_t most = 0;
    PackedRange variants;
    bool has_summary = false;
    PackedText summary;
    bool steps = false;
    Visibility visibility = Visibility::Advanced;
};

struct PackedDocs {
    std::string_view text;
    std::span<const Shape> shapes;
    std::span<const PackedParam> params;
    std::span<const PackedText> examples;
    std::span<const PackedVariant> variants;
    std::span<const PackedFunction> functions;
    std::span<const PackedRange> categories;  ///< the functions of each category
};

/// The shipped records (the generated source defines it).
PackedDocs packed_docs();

}  // namespace tessarin::assist
