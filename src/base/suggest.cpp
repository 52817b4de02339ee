/*
 * Finds known names close to an unknown word and phrases names as alternatives. One search ranks
 * by edit distance on lower-cased text and returns a few spellings; the other ranks by Jaro
 * similarity with case kept and returns indices. For the phrasing, names are quoted first and then
 * handed to a joiner, either one with a fixed connective or the catalogue's. No state is kept
 * between calls.
 */
#include "src/base/suggest.hpp"

#include "platform/edit_distance.hpp"
#include "platform/lowercase.hpp"

#include <algorithm>

#include "platform/utf8_text.hpp"
#include "l10n/render.hpp"

namespace tessarin::suggest {
namespace {

template <class Name>
std::vector<std::string> did_you_mean_impl(std::string_view word, std::span<const Name> known) {
    const std::string lower = to_lower(word);
    const std::size_t chars = platform::count_chars(lower);
    // Counted in characters, not bytes: a word of 4 allows 2 edits (4 / 3 is 1, raised to 2), a
    // word of 9 allows 3.
    const std::size_t allowed = std::max<std::size_t>(chars / 3, 2);

    struct Kept {
        std::size_t distance;
        std::string_view name;
    };
    std::vector<Kept> kept;
    for (const auto& candidate : known) {
        const std::string_view name{candidate};
        const std::string lc = to_lower(name);
        const std::size_t d = platform::edit_distance(lower, lc);
        // A shared beginning keeps a candidate whatever its distance, so "co" finds
        // "configuration". One-byte words are left out, as they would begin too many names.
        const bool prefix =
            lower.size() >= 2 && (std::string_view{lc}.starts_with(lower) || std::string_view{lower}.starts_with(lc));
        if (d <= allowed || prefix) kept.push_back({d, name});
    }
    // The sort must be stable for ties to keep the order of `known`.
    std::stable_sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) { return a.distance < b.distance; });

    std::vector<std::string> out;
    std::string_view previous;
    bool first = true;
    for (const auto& k : kept) {
        // Skips a name equal to the one just before it, so that a repeat does not use up one of
        // the three places. Spelling is compared as given, so names differing only in case both
        // stay.
        if (!first && k.name == previous) continue;
        first = false;
        previous = k.name;
        if (out.size() < 3) out.emplace_back(k.name);
    }
    return out;
}

}  // namespace

std::string to_lower(std::string_view text) { return platform::lowercase(text); }

std::vector<std::string> did_you_mean(std::string_view word, std::span<const std::string> known) {
    return did_you_mean_impl(word, known);
}

std::vector<std::string> did_you_mean(std::string_view word, std::span<const std::string_view> known) {
    return did_you_mean_impl(word, known);
}

double jaro(std::string_view a, std::string_view b) {
    const std::u32string ca = platform::decode_utf8_lossy(a);
    const std::u32string cb = platform::decode_utf8_lossy(b);
    if (ca.empty() && cb.empty()) return 1.0;
    if (ca.empty() || cb.empty()) return 0.0;
    const std::size_t longer = std::max(ca.size(), cb.size());
    // How far apart two equal characters may stand and still match: 2 for a longer text of 6, 0
    // for one of 3. The test keeps the unsigned subtraction from wrapping when the length is 1.
    const std::size_t window = longer / 2 > 0 ? longer / 2 - 1 : 0;

    std::vector<bool> used_b(cb.size(), false);
    std::vector<char32_t> matched_a;
    std::vector<std::size_t> matched_b_pos;
    for (std::size_t i = 0; i < ca.size(); ++i) {
        const std::size_t lo = i > window ? i - window : 0;
        const std::size_t hi = std::min(cb.size(), i + window + 1);
        for (std::size_t j = lo; j < hi; ++j) {
            // Each character of `cb` can be matched once, by the first character of `ca` that
            // reaches it.
            if (!used_b[j] && cb[j] == ca[i]) {
                used_b[j] = true;
                matched_a.push_back(ca[i]);
                break;
            }
        }
    }
    const std::size_t m = matched_a.size();
    if (m == 0) return 0.0;
    std::size_t out_of_order = 0;
    std::size_t k = 0;
    for (std::size_t j = 0; j < cb.size(); ++j) {
        if (!used_b[j]) continue;
        // Both sides hold the same number of matches, so `k` stays in range. For "martha" and
        // "marhta" all 6 match and t/h differ in 2 places, so `t` is 1 and the result is (1 + 1 +
        // 5/6) / 3, about 0.944.
        if (cb[j] != matched_a[k]) ++out_of_order;
        ++k;
    }
    const double md = static_cast<double>(m);
    const double t = static_cast<double>(out_of_order) / 2.0;
    return (md / static_cast<double>(ca.size()) + md / static_cast<double>(cb.size()) + (md - t) / md) / 3.0;
}

std::vector<std::size_t> similar_names(std::string_view word, std::span<const std::string_view> names,
                                       double threshold) {
    std::vector<std::pair<double, std::size_t>> found;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const double s = jaro(word, names[i]);
        if (s > threshold) found.emplace_back(s, i);
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& x, const auto& y) {
        // With equal scores at indices 1 and 4, index 4 comes first.
        return x.first > y.first || (x.first == y.first && x.second > y.second);
    });
    std::vector<std::size_t> out;
    out.reserve(found.size());
    for (const auto& f : found) out.push_back(f.second);
    return out;
}

OrJoiner or_joiner(std::string connective) {
    return [connective = std::move(connective)](std::span<const std::string> quoted) {
        std::string out;
        for (std::size_t i = 0; i < quoted.size(); ++i) {
            // With the connective "or", three names give "`a` or `b` or `c`".
            if (i > 0) out += ' ' + connective + ' ';
            out += quoted[i];
        }
        return out;
    };
}

std::string catalogue_or(std::span<const std::string> quoted) {
    // Needs two or three names: any count but 2 takes the three-name message, which reads
    // `quoted[2]`. `or_list` passes no other counts.
    if (quoted.size() == 2) {
        return render_text_to_string(Text::message("common-or-2").arg("first", quoted[0]).arg("second", quoted[1]));
    }
    return render_text_to_string(
        Text::message("common-or-3").arg("first", quoted[0]).arg("second", quoted[1]).arg("third", quoted[2]));
}

std::string or_list(std::span<const std::string> names, const OrJoiner& join) {
    std::vector<std::string> quoted;
    // Names past the third are dropped here, before the joiner sees them.
    for (std::size_t i = 0; i < names.size() && i < 3; ++i) quoted.push_back('`' + names[i] + '`');
    if (quoted.empty()) return {};
    if (quoted.size() == 1) return quoted.front();
    return join(quoted);
}

}  // namespace tessarin::suggest
