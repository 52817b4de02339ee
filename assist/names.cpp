#include "assist/names.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "platform/edit_distance.hpp"
#include "platform/lowercase.hpp"
#include "platform/utf8_text.hpp"

namespace tessarin::assist {
namespace {

constexpr std::size_t kMaxSuggestions = 3;

/// Two texts of one length that differ only in one pair of neighbouring bytes,
/// swapped.
bool one_swap(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    std::size_t first = a.size();
    std::size_t count = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        if (++count > 2) return false;
        if (first == a.size()) first = i;
    }
    return count == 2 && first + 1 < a.size() && a[first + 1] != b[first + 1] && a[first] == b[first + 1] &&
           a[first + 1] == b[first];
}

/// The characters of a text as a set of 64 classes, a bit for each: a
/// character whose class the other text lacks costs an edit of its own.
std::uint64_t char_classes(std::u32string_view chars) {
    std::uint64_t classes = 0;
    for (const char32_t c : chars) classes |= std::uint64_t{1} << (c % 64);
    return classes;
}

/// A name of `completion_names()` as its scalar values and character classes.
struct IndexedName {
    std::u32string chars;
    std::uint64_t classes = 0;
};

/// Each name of `completion_names()`, in its order: every unknown name is
/// measured against all of them, so they are decoded once.
const std::vector<IndexedName>& completion_chars() {
    static const std::vector<IndexedName> chars = [] {
        std::vector<IndexedName> out;
        out.reserve(completion_names().size());
        for (const CompletionName& c : completion_names()) {
            IndexedName& n = out.emplace_back();
            n.chars = platform::scalar_values(c.lower);
            n.classes = char_classes(n.chars);
        }
        return out;
    }();
    return chars;
}

std::vector<std::string> rank(std::string_view name) {
    const std::string q = platform::lowercase(name);
    const std::u32string q_chars = platform::scalar_values(q);
    // Each byte that is no character counts as one, as `count_chars` counts it.
    const std::size_t chars = platform::scalar_values(name).size();
    const std::size_t bound = chars == 0 ? 0 : std::min<std::size_t>(chars - 1, 2);

    struct Candidate {
        unsigned prefix;
        std::size_t distance;
        std::string_view name;
    };
    std::vector<Candidate> found;
    std::vector<std::size_t> row;
    const std::vector<CompletionName>& names = completion_names();
    const std::vector<IndexedName>& names_chars = completion_chars();
    const std::uint64_t q_classes = char_classes(q_chars);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const CompletionName& c = names[i];
        // A class that one side has and the other lacks takes an edit: most
        // names are ruled out without measuring their distance.
        const std::uint64_t classes = names_chars[i].classes;
        if (static_cast<std::size_t>(std::popcount(q_classes & ~classes)) > bound ||
            static_cast<std::size_t>(std::popcount(classes & ~q_classes)) > bound)
            continue;
        std::size_t d = platform::edit_distance_within(q_chars, names_chars[i].chars, bound, row);
        if (d > bound) continue;
        const unsigned prefix = c.lower.size() > q.size() && c.lower.starts_with(q) ? 0 : 1;
        if (one_swap(q, c.lower)) d = 1;
        found.push_back({prefix, d, c.name});
    }
    std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        if (a.distance != b.distance) return a.distance < b.distance;
        return a.name < b.name;
    });
    std::vector<std::string> out;
    for (std::size_t i = 0; i < found.size() && i < kMaxSuggestions; ++i) out.emplace_back(found[i].name);
    return out;
}

}  // namespace

std::optional<unsigned> fuzzy_match(std::string_view candidate, std::string_view query) {
    if (candidate.starts_with(query)) return 0;
    if (platform::contains_text(candidate, query)) return 1;
    const std::size_t a = platform::count_chars(candidate);
    const std::size_t b = platform::count_chars(query);
    if ((a > b ? a - b : b - a) > 2) return std::nullopt;
    const std::size_t d = platform::edit_distance(candidate, query);
    if (d > 2) return std::nullopt;
    return static_cast<unsigned>(2 + d);
}

const std::vector<CompletionName>& completion_names() {
    static const std::vector<CompletionName> names = [] {
        std::vector<CompletionName> out;
        for (const FunctionInfo& f : function_catalog()) {
            if (f.visibility == Visibility::Internal) continue;
            out.push_back({platform::lowercase(f.name), &f, f.name});
            for (const std::string& alias : f.aliases) out.push_back({platform::lowercase(alias), &f, alias});
        }
        return out;
    }();
    return names;
}

const std::vector<std::string>& suggested_names(SuggestionMemo& memo, std::string_view name) {
    static const std::vector<std::string> none;
    const std::string key(name);
    if (auto it = memo.lists.find(key); it != memo.lists.end()) return it->second;
    if (memo.lists.size() >= kMaxMemoNames) return none;
    return memo.lists.emplace(key, rank(name)).first->second;
}

Diagnostic suggest_names(SuggestionMemo& memo, std::string_view name, const syntax::Token& token) {
    const Span span = saturating_span(token.start, token.end);
    const auto& names = suggested_names(memo, name);
    if (names.empty())
        return lint_diagnostic(Severity::warning, msg::unknown_function, {{"name", std::string(name)}}, span.start,
                               span.end);
    std::string joined;
    for (const std::string& n : names) {
        if (!joined.empty()) joined += ", ";
        joined += '`' + n + '`';
    }
    Diagnostic d = lint_diagnostic(Severity::warning, msg::unknown_function_suggest,
                                   {{"name", std::string(name)}, {"names", std::move(joined)}}, span.start, span.end);
    for (const std::string& n : names)
        d.fixes.push_back(make_fix(msg::fix_use, {{"text", n}}, span.start, span.end, n));
    return d;
}

}  // namespace tessarin::assist
