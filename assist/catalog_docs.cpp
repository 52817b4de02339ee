/*
 * Maps category numbers and visibility values to their fixed texts, and a visibility text back to
 * its value. Both tables are indexed by number, so the order of their rows carries the meaning.
 */
#include "assist/catalog_docs.hpp"

namespace tessarin::assist {

namespace {

struct CategoryRow {
    std::string_view key;
    std::string_view name;
};

// A row's position is its category number, so a row added or moved in the middle renumbers those
// after it. "Language" must stay at kFallbackCategory.
constexpr std::array<CategoryRow, kCategoryCount> kCategories{{
    {"calculus", "Calculus"},
    {"series_and_sums", "Series and sums"},
    {"equation_solving", "Equation solving"},
    {"optimization", "Optimization"},
    {"differential_and_difference_equations", "Differential and difference equations"},
    {"linear_algebra", "Linear algebra"},
    {"algebra", "Algebra"},
    {"elementary_functions", "Elementary functions"},
    {"trigonometry", "Trigonometry"},
    {"special_functions", "Special functions"},
    {"transforms", "Transforms"},
    {"number_theory", "Number theory"},
    {"abstract_algebra", "Abstract algebra"},
    {"probability_and_stochastic_processes", "Probability and stochastic processes"},
    {"logic_and_comparison", "Logic and comparison"},
    {"lists", "Lists"},
    {"strings", "Strings"},
    {"programming", "Programming"},
    {"assumptions", "Assumptions"},
    {"numerical_computation", "Numerical computation"},
    {"presentation", "Presentation"},
    {"language", "Language"},
}};

// In the order of the enumerators' values, since both functions below convert between position and
// value.
constexpr std::array<std::string_view, 4> kVisibilityNames{"core", "advanced", "internal", "unknown"};

}  // namespace

std::string_view visibility_name(Visibility visibility) {
    const auto i = static_cast<std::size_t>(visibility);
    // A value outside the enumerators is written as "unknown", like Unclassified.
    return i < kVisibilityNames.size() ? kVisibilityNames[i] : kVisibilityNames[3];
}

std::optional<Visibility> visibility_from_name(std::string_view name) {
    for (std::size_t i = 0; i < kVisibilityNames.size(); ++i) {
        // Matches exactly, case included: "internal" is found at position 2 and gives
        // Visibility::Internal.
        if (kVisibilityNames[i] == name) return static_cast<Visibility>(i);
    }
    return std::nullopt;
}

std::string_view category_name(std::size_t category) {
    return category < kCategoryCount ? kCategories[category].name : std::string_view();
}

std::string_view category_key(std::size_t category) {
    return category < kCategoryCount ? kCategories[category].key : std::string_view();
}

}  // namespace tessarin::assist
