/*
 * Matches a typed text against the function catalogue and ranks the hits. The text is lower-cased
 * once, and names, aliases and summaries as they are tested, so both sides compare in the same
 * case. The result points at the catalogue's own entries; none is copied.
 */
#include "assist/catalog_search.hpp"

#include <algorithm>
#include <utility>

#include "assist/names.hpp"
#include "platform/lowercase.hpp"
#include "platform/utf8_text.hpp"

namespace tessarin::assist {

using platform::contains_text;

namespace {

// Must stay above the scores a name or alias can get (0 to 4), so that summary hits sort after
// those.
constexpr unsigned kSummaryScore = 8;

// Core first; Advanced and Unclassified share a rank; Internal last.
unsigned visibility_rank(Visibility v) {
    switch (v) {
        case Visibility::Core:
            return 0;
        case Visibility::Internal:
            return 2;
        default:
            return 1;
    }
}

}  // namespace

std::optional<unsigned> search_score(const FunctionInfo& entry, std::string_view lowered) {
    if (entry.visibility == Visibility::Internal) return std::nullopt;
    std::optional<unsigned> best = fuzzy_match(platform::lowercase(entry.name), lowered);
    for (const std::string& alias : entry.aliases) {
        const auto s = fuzzy_match(platform::lowercase(alias), lowered);
        if (s && (!best || *s < *best)) best = s;
    }
    // The summary counts only when no name or alias matched.
    if (best) return best;
    if (contains_text(platform::lowercase(entry.summary), lowered)) return kSummaryScore;
    return std::nullopt;
}

std::vector<const FunctionInfo*> search_catalog(std::string_view text) {
    const std::string lowered = platform::lowercase(text);
    std::vector<std::pair<unsigned, const FunctionInfo*>> kept;
    for (const FunctionInfo& f : function_catalog()) {
        if (const auto s = search_score(f, lowered)) kept.emplace_back(*s, &f);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) {
        // Score outweighs visibility: an Advanced entry with score 0 comes before a Core one with
        // score 1.
        if (a.first != b.first) return a.first < b.first;
        const unsigned ra = visibility_rank(a.second->visibility), rb = visibility_rank(b.second->visibility);
        if (ra != rb) return ra < rb;
        return a.second->name < b.second->name;
    });
    std::vector<const FunctionInfo*> out;
    out.reserve(kept.size());
    for (const auto& k : kept) out.push_back(k.second);
    return out;
}

}  // namespace tessarin::assist
