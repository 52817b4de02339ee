/*
 * Packs the method table at compile time into one run of characters plus offsets, and turns it
 * into string views and spans the first time `methods()` is called. Packing takes two passes over
 * the same rows: the first counts characters and bindings to fix the array sizes, the second
 * writes them. Both passes must therefore treat a row alike. Lookups and titles read the finished
 * table, whose entries keep their address until the process ends.
 */
#include "assist/render/methods.hpp"

#include <cstdint>

#include "assist/render/method_table.hpp"
#include "platform/packed_text.hpp"

namespace tessarin::assist {
namespace {

// A row's bind list, "u:expression du:expression var:symbol", becomes the
// entry's `binds` and `kinds`; a TeX form left empty is the words form with
// each backtick made a dollar sign, for texts whose quoted values are only
// placeholders or plain TeX.
// Indexed by `BindKind`.
constexpr std::string_view BIND_KIND_NAMES[] = {"expression", "symbol",    "equation", "matrix", "number",
                                                "form",       "direction", "list",     "unknown"};

// Matches the word against the names and uses its place as the enum value, so the names must stay
// in the order of `BindKind`. "symbol" stands at place 1 and gives `BindKind::symbol`.
constexpr BindKind bind_kind_of(std::string_view word) {
    for (std::size_t i = 0; i < std::size(BIND_KIND_NAMES); ++i)
        if (BIND_KIND_NAMES[i] == word) return static_cast<BindKind>(i);
    // The packing runs in a constant expression, where reaching a throw stops the build; a
    // misspelt kind is thus found by the compiler.
    throw "unknown bind kind in the method table";
}

// Splits at single blanks and hands over name and kind: "u:expression var:symbol" calls `each`
// with "u" and then "var". An empty list makes no call, and two blanks in a row give an item
// without a colon, which throws.
template <typename Each>
constexpr void for_each_bind(std::string_view list, Each each) {
    while (!list.empty()) {
        const std::size_t space = list.find(' ');
        const std::string_view item = list.substr(0, space);
        const std::size_t colon = item.find(':');
        if (colon == std::string_view::npos) throw "a bind without its kind in the method table";
        each(item.substr(0, colon), bind_kind_of(item.substr(colon + 1)));
        list = space == std::string_view::npos ? std::string_view{} : list.substr(space + 1);
    }
}

// The table as plain numbers into one text, so that the program's image holds
// no pointer to relocate at start-up; `methods()` makes the views on first use.
using platform::PackedRange;
using platform::PackedText;

// Bindings of all methods lie in one array; a method refers to its own by first place and count.
struct PackedBind {
    PackedText name;
    BindKind kind = BindKind::unknown;
};

struct PackedMethod {
    PackedText id;
    PackedText name;
    MethodKind kind = MethodKind::rule;
    bool routine = false;
    PackedRange binds;
    bool has_template = false;
    PackedText template_words;
    PackedText template_tex;
    bool has_why = false;
    PackedText why_words;
    PackedText why_tex;
    bool has_formula = false;
    PackedText formula;
};

struct TableSizes {
    std::size_t text = 0;
    std::size_t binds = 0;
};

// Without a TeX form the words are counted twice, since `put_pair` stores them again with dollar
// signs: 10 characters need 20. Without words nothing is stored, even if a TeX form is given.
constexpr std::size_t text_size(std::string_view words, std::string_view tex) {
    if (words.empty()) return 0;
    return words.size() + (tex.empty() ? words.size() : tex.size());
}

// Must count just what `pack_table` writes. Too small a count would make that function write past
// its arrays, which fails the build.
constexpr TableSizes table_sizes() {
    TableSizes n;
    for (const MethodRow& m : METHOD_ROWS) {
        n.text += m.id.size() + m.name.size() + m.formula.size();
        n.text += text_size(m.says, m.says_tex) + text_size(m.why, m.why_tex);
        for_each_bind(m.binds, [&](std::string_view name, BindKind) {
            n.text += name.size();
            ++n.binds;
        });
    }
    return n;
}

constexpr TableSizes kSizes = table_sizes();

struct PackedTable {
    std::array<char, kSizes.text> text{};
    std::array<PackedBind, kSizes.binds> binds{};
    std::array<PackedMethod, METHOD_COUNT> methods{};
};

constexpr PackedTable pack_table() {
    static_assert(std::size(METHOD_ROWS) == METHOD_COUNT);
    PackedTable out;
    std::size_t at = 0;
    std::size_t bind = 0;
    // Appends a text and returns its offset and length. Swapping a backtick for a dollar sign
    // keeps the length, which `text_size` relies on.
    const auto put = [&](std::string_view s, bool dollars = false) {
        const PackedText t{static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(s.size())};
        for (const char c : s) out.text[at++] = dollars && c == '`' ? '$' : c;
        return t;
    };
    const auto put_pair = [&](std::string_view words, std::string_view tex, PackedText& w, PackedText& t) {
        w = put(words);
        t = tex.empty() ? put(words, true) : put(tex);
    };
    for (std::size_t i = 0; i < METHOD_COUNT; ++i) {
        const MethodRow& m = METHOD_ROWS[i];
        PackedMethod& p = out.methods[i];
        p.id = put(m.id);
        p.name = put(m.name);
        p.kind = m.kind;
        p.routine = m.routine;
        p.binds.first = static_cast<std::uint32_t>(bind);
        // The row's bindings are written one after another, so the start noted above and the count
        // taken below describe them fully.
        for_each_bind(m.binds, [&](std::string_view name, BindKind kind) { out.binds[bind++] = {put(name), kind}; });
        p.binds.count = static_cast<std::uint32_t>(bind - p.binds.first);
        p.has_template = !m.says.empty();
        p.has_why = !m.why.empty();
        p.has_formula = !m.formula.empty();
        if (p.has_template) put_pair(m.says, m.says_tex, p.template_words, p.template_tex);
        if (p.has_why) put_pair(m.why, m.why_tex, p.why_words, p.why_tex);
        if (p.has_formula) p.formula = put(m.formula);
    }
    return out;
}

constexpr PackedTable kPacked = pack_table();

// The spans in `table` point into this object's own arrays, so a copy would still refer to the
// original; it has to stay where it was built.
struct Methods {
    std::array<std::string_view, kSizes.binds> binds;
    std::array<BindSpec, kSizes.binds> kinds;
    std::array<MethodInfo, METHOD_COUNT> table;

    Methods() {
        const std::string_view text(kPacked.text.data(), kPacked.text.size());
        const auto view = [&](PackedText t) { return t.in(text); };
        // Bindings come first because the entries below take spans over both arrays.
        for (std::size_t i = 0; i < binds.size(); ++i) {
            binds[i] = view(kPacked.binds[i].name);
            kinds[i] = BindSpec{binds[i], kPacked.binds[i].kind};
        }
        for (std::size_t i = 0; i < METHOD_COUNT; ++i) {
            const PackedMethod& p = kPacked.methods[i];
            MethodInfo& m = table[i];
            m.id = view(p.id);
            m.name = view(p.name);
            m.kind = p.kind;
            m.routine = p.routine;
            m.binds = std::span<const std::string_view>(binds).subspan(p.binds.first, p.binds.count);
            m.kinds = std::span<const BindSpec>(kinds).subspan(p.binds.first, p.binds.count);
            if (p.has_template) m.template_text = MethodText{view(p.template_words), view(p.template_tex)};
            if (p.has_why) m.why = MethodText{view(p.why_words), view(p.why_tex)};
            if (p.has_formula) m.formula = view(p.formula);
        }
    }
};

}  // namespace

const std::array<MethodInfo, METHOD_COUNT>& methods() {
    // Never destroyed: callers keep pointers into it.
    static const Methods& made = *new Methods;
    return made.table;
}

// Scans the entries in order, comparing whole ids, so the cost grows with the catalogue; callers
// with many steps do well to remember the answer per rule.
const MethodInfo* find_method(std::string_view id) {
    for (const auto& entry : methods()) {
        if (entry.id == id) return &entry;
    }
    return nullptr;
}

std::string rule_title(std::string_view id) {
    const MethodInfo* entry = find_method(id);
    if (entry == nullptr) return std::string(id);
    std::string title(entry->name);
    title += " (";
    title += id;
    title += ')';
    return title;
}

std::string_view method_kind_name(MethodKind kind) {
    switch (kind) {
        case MethodKind::rule:
            return "rule";
        case MethodKind::algorithm:
            return "algorithm";
        case MethodKind::fallback:
            return "fallback";
    }
    // Reached only by a value outside the enumerators.
    return "rule";
}

std::string_view bind_kind_name(BindKind kind) {
    // The range check keeps a value beyond the names from reading past the array.
    const auto at = static_cast<std::size_t>(kind);
    return at < std::size(BIND_KIND_NAMES) ? BIND_KIND_NAMES[at] : "unknown";
}

}  // namespace tessarin::assist
