#pragma once

// What the `functions` command shows: the catalogue summary, a list of entries
// one line each, one entry in detail, or the entries as JSON. Nothing here
// prints; lines are joined with a line feed and none follows the last.

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "assist/catalog.hpp"
#include "protocol/json_value.hpp"

namespace tessarin::assist {

/// The catalogue at a glance; internal functions are left out of every figure.
struct CatalogSummary {
    /// Each category with the number of its functions, by name in byte order.
    std::vector<std::pair<std::string, std::size_t>> categories;
    std::vector<std::string> core;  ///< the Core functions, in catalogue order
    std::size_t total = 0;
    std::size_t described = 0;  ///< how many have written documentation
};

/// Entries to show, in display order, and how many the limit left out.
struct FunctionsEntries {
    std::vector<const FunctionInfo*> entries;
    std::size_t more = 0;
    /// The entry of an exact name, built on its own rather than with the whole
    /// catalogue; shared, so that copies of the selection keep `entries` valid.
    std::shared_ptr<const FunctionInfo> exact;
};

/// No category, or more than one, matches the category text (kept trimmed and
/// lower-cased).
struct NoUniqueCategory {
    std::string text;
};

using FunctionsSelection = std::variant<CatalogSummary, FunctionsEntries, NoUniqueCategory>;

/// The number of non-internal functions of each category, by name.
std::map<std::string, std::size_t> count_categories();

CatalogSummary summarize_catalog();

/// What to show for the command's search word, category, limit and --all.
FunctionsSelection render_functions_search(std::optional<std::string_view> word,
                                           std::optional<std::string_view> category, std::optional<std::size_t> limit,
                                           bool all);

/// The summary page.
std::string render_functions_list(const CatalogSummary& summary);

/// One entry in detail, or a line per entry followed by the line about `more`.
std::string render_function_detail(std::span<const FunctionInfo* const> entries, std::size_t more);

/// {"functions": [...], "more": n}, `more` only when something was left out.
protocol::JsonValue render_functions_json(std::span<const FunctionInfo* const> entries, std::size_t more);

}  // namespace tessarin::assist
