#pragma once

// The English documentation records of the function catalogue: one list per
// category, made at build time from the files docs/<category key>.json.
//
// A file is a JSON array of records:
//   { "name": "abs",                       the canonical built-in name (required)
//     "summary": "...",                    optional
//     "steps": true,                       optional, false when absent
//     "visibility": "core",                core, advanced (the default), internal, unknown
//     "arity_override": [1, 1],            optional; [1, null] has no upper bound
//     "variants": [                        optional, the documented forms
//       { "name": "ln",                    the name the form is written with (default: the record's)
//         "about": "...", "rest": false, "examples": ["..."],
//         "params": [ { "name": "x", "shapes": ["expr"], "about": "..." } ] } ] }
// Members a record does not know are refused, so that a misspelt one is caught.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "assist/param_docs.hpp"
#include "syntax/builtins.hpp"

namespace tessarin::assist {

/// How prominently a function is listed; search leaves `Internal` ones out.
enum class Visibility : std::uint8_t {
    Core = 0,
    Advanced = 1,
    Internal = 2,
    Unclassified = 3,
};

/// "core", "advanced", "internal" or "unknown".
std::string_view visibility_name(Visibility visibility);

/// The visibility written as `name`, or none.
std::optional<Visibility> visibility_from_name(std::string_view name);

/// The number of categories; a category is its number, 0 to 21.
inline constexpr std::size_t kCategoryCount = 22;

/// The category the catalogue files undocumented built-ins under ("Language").
inline constexpr std::size_t kFallbackCategory = 21;

/// The English name of a category ("Calculus"); empty beyond the last.
std::string_view category_name(std::size_t category);

/// The key of a category ("number_theory"): its file is docs/<key>.json and its
/// translation entry "category.<key>". Empty beyond the last.
std::string_view category_key(std::size_t category);

// The records are views of static data: the shipped ones are compiled into the
// program from the files (see catalog_docs_read.hpp for their reader).

/// One documented argument of a form.
struct ParamDoc {
    std::string_view name;  ///< the label as written in the form: "f", "x", "equations"
    std::span<const Shape> shapes;
    std::string_view about;
};

/// One documented form of a function.
struct VariantDoc {
    std::string_view name;  ///< the built-in name it is written with: the function's own, or an alias
    std::span<const ParamDoc> params;
    std::string_view about;
    std::span<const std::string_view> examples;
    bool rest = false;  ///< further optional arguments follow
};

/// The documentation record of one canonical built-in name.
struct FunctionDoc {
    std::string_view name;
    /// Used only when the argument-count table has no range for the name.
    std::optional<syntax::ArityRange> arity_override;
    std::span<const VariantDoc> variants;
    std::optional<std::string_view> summary;
    bool steps = false;  ///< a query headed by it can get a step-by-step derivation
    Visibility visibility = Visibility::Advanced;
};

/// The shipped records of a category, in file order (empty beyond the last
/// category). Views of the tables compiled into the program, made on first use;
/// nothing is parsed at run time.
std::span<const FunctionDoc> documentation(std::size_t category);

}  // namespace tessarin::assist
