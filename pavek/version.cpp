/*
 * Parses, prints and orders semantic versions. Parsing cuts the text from the right, first build
 * metadata, then pre-release, and what remains must be three numbers; the first helper that
 * objects supplies the error text the caller gets. Ordering works on the stored text of the last
 * two parts, splitting it at the dots again for each comparison.
 */
#include "pavek/version.hpp"

#include <algorithm>
#include <charconv>
#include <tuple>

namespace pavek {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// True for an empty text as well, so callers that need at least one digit test for emptiness
// first.
bool all_digits(std::string_view s) { return std::all_of(s.begin(), s.end(), is_digit); }

bool identifier_char(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }

std::expected<std::uint64_t, std::string> number(std::string_view part, std::string_view what) {
    if (part.empty()) return std::unexpected("empty " + std::string(what) + " version number");
    if (!all_digits(part)) return std::unexpected("invalid character in " + std::string(what) + " version number");
    // A lone "0" passes, "01" does not.
    if (part.size() > 1 && part[0] == '0')
        return std::unexpected(std::string(what) + " version number has a leading zero");
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    // Only digits get this far, so what can still fail is a value above 18446744073709551615,
    // which from_chars reports as out of range.
    if (ec != std::errc{} || end != part.data() + part.size())
        return std::unexpected(std::string(what) + " version number is too large");
    return value;
}

/// Dot-separated identifiers of [0-9A-Za-z-], none empty; in a pre-release a
/// numeric identifier has no leading zero.
std::expected<void, std::string> identifiers(std::string_view text, bool pre) {
    const std::string what = pre ? "pre-release" : "build metadata";
    if (text.empty()) return std::unexpected("empty " + what);
    std::size_t start = 0;
    for (;;) {
        // With no further dot, find gives npos and min turns it into the text's end, so the last
        // identifier takes the same path. For "rc." the second round starts at 3, the end, and
        // finds an empty identifier, which is refused.
        const std::size_t dot = std::min(text.find('.', start), text.size());
        const std::string_view id = text.substr(start, dot - start);
        if (id.empty()) return std::unexpected("empty identifier in " + what);
        if (!std::all_of(id.begin(), id.end(), identifier_char)) return std::unexpected("invalid character in " + what);
        // Refuses "01" but lets "0" and "01a" through; build metadata may hold "001".
        if (pre && id.size() > 1 && id[0] == '0' && all_digits(id))
            return std::unexpected("numeric pre-release identifier has a leading zero");
        if (dot == text.size()) return {};
        start = dot + 1;
    }
}

/// Two identifiers: numeric ones by value (at equal value, more leading zeros
/// higher), numeric below alphanumeric, alphanumeric ones in ASCII order.
std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
    const bool na = all_digits(a), nb = all_digits(b);
    if (na && nb) {
        // The digits are compared as text, so a numeric identifier of any length works without
        // overflow. With the zeros gone, the longer one is larger: "10" beats "9" by 2 digits to
        // 1. "007" and "7" both reduce to "7", and their full lengths, 3 and 1, decide. All zeros
        // reduce to an empty text.
        const std::string_view va = a.substr(std::min(a.find_first_not_of('0'), a.size()));
        const std::string_view vb = b.substr(std::min(b.find_first_not_of('0'), b.size()));
        if (va.size() != vb.size()) return va.size() <=> vb.size();
        if (const auto c = va <=> vb; c != 0) return c;
        return a.size() <=> b.size();
    }
    if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
    return a <=> b;
}

/// Identifier by identifier; when all shared ones are equal, more is higher.
std::strong_ordering compare_identifiers(std::string_view a, std::string_view b) {
    std::size_t ia = 0, ib = 0;
    while (ia < a.size() && ib < b.size()) {
        const std::size_t ea = std::min(a.find('.', ia), a.size());
        const std::size_t eb = std::min(b.find('.', ib), b.size());
        if (const auto c = compare_identifier(a.substr(ia, ea - ia), b.substr(ib, eb - ib)); c != 0) return c;
        ia = ea + 1;
        ib = eb + 1;
    }
    // An index still inside its text means identifiers are left over. For "rc.1" and "rc.1.2" both
    // indexes reach 5, past the first text's 4 characters but within the second's 6, so the first
    // is lower.
    return (ia < a.size()) <=> (ib < b.size());
}

}  // namespace

std::expected<SemVer, std::string> SemVer::parse(std::string_view text) {
    SemVer v;
    std::string_view core = text;
    // The plus must be cut off before the dash is looked for, as build metadata may contain
    // dashes: "1.2.3+a-b" has no pre-release. A second plus stays in the build text and is refused
    // there as an invalid character.
    if (const std::size_t plus = core.find('+'); plus != std::string_view::npos) {
        v.build = std::string(core.substr(plus + 1));
        if (auto ok = identifiers(v.build, false); !ok) return std::unexpected(std::move(ok.error()));
        core = core.substr(0, plus);
    }
    // Only the first dash separates; later ones belong to the pre-release, so "1.0.0-a-b" yields
    // "a-b".
    if (const std::size_t dash = core.find('-'); dash != std::string_view::npos) {
        v.pre = std::string(core.substr(dash + 1));
        if (auto ok = identifiers(v.pre, true); !ok) return std::unexpected(std::move(ok.error()));
        core = core.substr(0, dash);
    }
    const std::size_t first = core.find('.');
    const std::size_t second = first == std::string_view::npos ? first : core.find('.', first + 1);
    if (second == std::string_view::npos || core.find('.', second + 1) != std::string_view::npos)
        return std::unexpected("expected three version numbers");
    const std::string_view numbers[] = {core.substr(0, first), core.substr(first + 1, second - first - 1),
                                        core.substr(second + 1)};
    // Numbers, fields and names share one index, so the three arrays must keep the same order.
    std::uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
    constexpr std::string_view names[] = {"major", "minor", "patch"};
    for (std::size_t i = 0; i < 3; ++i) {
        auto n = number(numbers[i], names[i]);
        if (!n) return std::unexpected(std::move(n.error()));
        *fields[i] = *n;
    }
    return v;
}

// For a parsed version this gives back the very text that was parsed, since leading zeros in the
// three numbers are refused.
std::string SemVer::to_string() const {
    std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    if (!pre.empty()) out += "-" + pre;
    if (!build.empty()) out += "+" + build;
    return out;
}

std::strong_ordering operator<=>(const SemVer& a, const SemVer& b) {
    if (const auto c = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch); c != 0) return c;
    // Needed because compare_identifiers ranks an empty list lowest, while 1.0.0 must come above
    // 1.0.0-rc.1.
    if (a.pre.empty() != b.pre.empty())
        return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    if (const auto c = compare_identifiers(a.pre, b.pre); c != 0) return c;
    // Here the empty list ranking lowest is what is wanted: 1.0.0 is below 1.0.0+5.
    return compare_identifiers(a.build, b.build);
}

}  // namespace pavek
