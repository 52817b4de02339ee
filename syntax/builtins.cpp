/*
 * Answers questions about the names of the query language from one hash index. On first use the
 * packed rows are turned into views (`BuiltinRows`), and `NameIndex` then merges them with the
 * word tables below into one record per name. Most look-ups probe that index once and read a field
 * of the record; `foreign_alias` and `constant_name` read their small tables directly, and the two
 * table accessors need the rows alone. Rows and index are built once, never changed and never
 * destroyed, so the pointers and views handed out stay good until the program ends.
 */
#include "syntax/builtins.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <utility>
#include <vector>

#include "syntax/builtin_data.hpp"

namespace tessarin::syntax {
namespace {

struct ConstantName {
    std::string_view name;
    BuiltinConstant constant;
};

// The first ten rows must keep the order of the enum's values, because `constant_name` uses the
// value as the row number: `Inf` is 3 and gives row 3, "inf". The second spelling "infinity"
// therefore has to stay behind them.
constexpr std::array<ConstantName, 11> kConstantNames{{
    {"pi", BuiltinConstant::Pi},
    {"e", BuiltinConstant::E},
    {"i", BuiltinConstant::I},
    {"inf", BuiltinConstant::Inf},
    {"neg_inf", BuiltinConstant::NegInf},
    {"complex_inf", BuiltinConstant::ComplexInf},
    {"undefined", BuiltinConstant::Undefined},
    {"euler_gamma", BuiltinConstant::EulerGamma},
    {"golden_ratio", BuiltinConstant::GoldenRatio},
    {"catalan", BuiltinConstant::Catalan},
    {"infinity", BuiltinConstant::Inf},
}};

// Being in this table does not reserve a word, unlike the value words, grammar keywords and
// structural names below.
constexpr std::array<std::string_view, 14> kOptionKeywords{
    "method",          "modulus",           "assuming",          "direction",           "extension",
    "accuracy_goal",   "random_seeding",    "monomial_order",    "precision_goal",      "max_iterations",
    "principal_value", "process_estimator", "working_precision", "generate_conditions",
};

constexpr std::array<std::string_view, 12> kValueWords{
    "all",     "real",    "left",    "none",     "null",      "right",
    "integer", "complex", "boolean", "rational", "algebraic", "automatic",
};

constexpr std::array<std::string_view, 8> kGrammarKeywords{
    "or", "if", "in", "and", "not", "true", "false", "otherwise",
};

// Reserved although no function-table entry carries them.
constexpr std::array<std::string_view, 8> kStructuralNames{
    "add", "mul", "conjunction", "disjunction", "bigfloat", "nan_float", "inf_float", "neg_inf_float",
};

// A word may stand in several tables: "direction" is an option keyword too, and its single record
// carries both the flag and this hint.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kKeywordHints{{
    {"at", "a"},
    {"side", "left|right"},
    {"order", "n"},
    {"domain", "real|complex"},
    {"digits", "n"},
    {"distance", "1|2|inf"},
    {"direction", "left|right"},
}};

constexpr std::string_view kDefaultHint = "value";

// Read in two ways: `foreign_alias` scans the table, and the index copies each target into
// `foreign_canonical` of the foreign name's entry.
constexpr std::array<std::pair<std::string_view, std::string_view>, 18> kForeignNames{{
    {"sen", "sin"},
    {"tg", "tan"},
    {"ctg", "cot"},
    {"cotg", "cot"},
    {"cotan", "cot"},
    {"cosec", "csc"},
    {"arcsen", "arcsin"},
    {"arctg", "arctan"},
    {"arcctg", "arccot"},
    {"arccotg", "arccot"},
    {"arccosec", "arccsc"},
    {"senh", "sinh"},
    {"tgh", "tanh"},
    {"ctgh", "coth"},
    {"cotgh", "coth"},
    {"cosech", "csch"},
    {"arcsenh", "arcsinh"},
    {"arctgh", "arctanh"},
}};

// Everything the vocabulary knows about one name, so that every look-up is a
// single hash probe.
struct NameRecord {
    NameEntry entry;
    // Start and length of this name's run in `canonical_entries_`. A name that is nobody's
    // canonical name has length 0.
    std::uint32_t canonical_first = 0;  // entries whose `canonical` this is
    std::uint32_t canonical_count = 0;
    std::string_view hint;  // empty when the default hint applies
};

// Copied with memcpy because a name's bytes may start at any address, where a direct 64-bit read
// would not be allowed.
std::uint64_t read64(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// Returns 64 bits although it loads 32, so that `hash_name` can shift the result left by 32
// without losing it.
std::uint64_t read32(const char* p) {
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// `__extension__` keeps pedantic builds from warning about the non-standard 128-bit type.
__extension__ typedef unsigned __int128 uint128;

// Folds the full 128-bit product to 64 bits, so the high half counts as well: 2^32 times 2^32 has
// low half 0 and high half 1, which gives 1. A zero operand gives 0 whatever the other one is.
std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
    const uint128 r = static_cast<uint128>(a) * b;
    return static_cast<std::uint64_t>(r) ^ static_cast<std::uint64_t>(r >> 64);
}

// A multiply-fold hash over fixed-size, possibly overlapping loads, so that
// short names cost no loop and no call.
std::uint64_t hash_name(std::string_view s) {
    constexpr std::uint64_t k0 = 0xA0761D6478BD642Full;
    constexpr std::uint64_t k1 = 0xE7037ED1A0B428DBull;
    const char* p = s.data();
    std::size_t n = s.size();
    std::uint64_t seed = k0 ^ n;
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    if (n <= 16) {
        if (n >= 4) {
            // `step` is 0 for 4 to 7 bytes, 4 for 8 to 15 and 8 for 16, so the four loads cover
            // every byte and stay inside the name. With 11 bytes they start at 0, 4, 7 and 3.
            const std::size_t step = (n >> 3) << 2;
            a = (read32(p) << 32) | read32(p + step);
            b = (read32(p + n - 4) << 32) | read32(p + n - 4 - step);
        } else if (n > 0) {
            const auto byte = [](char c) { return static_cast<std::uint64_t>(static_cast<unsigned char>(c)); };
            // First, middle and last byte cover all of a name of 1 to 3 bytes; for 2 bytes the
            // last one is read twice. An empty name reads nothing, so its data pointer may be
            // null.
            a = (byte(p[0]) << 16) | (byte(p[n >> 1]) << 8) | byte(p[n - 1]);
        }
    } else {
        while (n > 16) {
            seed = mix(read64(p) ^ k1, read64(p + 8) ^ seed);
            p += 16;
            n -= 16;
        }
        // The last 16 bytes of the name, which may reach back into bytes already mixed. That stays
        // inside the name, since the loop has passed at least 16: for 17 bytes, `p` is at 16 and
        // `n` is 1, so the load starts at byte 1.
        a = read64(p + n - 16);
        b = read64(p + n - 8);
    }
    // Uses `s.size()` because the loop above has counted `n` down.
    return mix(k1 ^ s.size(), mix(a ^ k1, b ^ seed));
}

/// The generated rows as views into their text, made once.
struct BuiltinRows {
    // `functions` holds spans into `slots` and `params`, so these two must be complete before the
    // first function row is made and must not grow afterwards. A copy of this object would still
    // point into the original.
    std::vector<SlotKind> slots;
    std::vector<std::string_view> params;
    std::vector<BuiltinFunction> functions;
    std::vector<ArityRow> arity_rows;

    BuiltinRows() {
        const detail::PackedBuiltins packed = detail::packed_builtins();
        // The views point into the packed text and copy nothing, so that text has to last as long
        // as the rows.
        const auto text = [&](detail::PackedText t) { return t.in(packed.text); };
        slots.reserve(packed.slots.size());
        for (const auto& s : packed.slots) slots.push_back(SlotKind{s.tag, text(s.keyword)});
        params.reserve(packed.params.size());
        for (const auto& p : packed.params) params.push_back(text(p));
        functions.reserve(packed.functions.size());
        for (const auto& f : packed.functions) {
            BuiltinFunction& row = functions.emplace_back();
            // Without the flag the range stays absent, which `lookup_builtin_overload` takes as
            // fitting any count. Copying the default 0 and 0 instead would mean "no arguments
            // only".
            if (f.has_arity) row.arity = ArityRange{f.least, f.most};
            // The packed form keeps only a tag for the rest slot, so its keyword is always empty.
            row.rest_slot = SlotKind{f.rest_slot, {}};
            row.name = text(f.name);
            row.canonical = text(f.canonical);
            // The packed range is a first index and a count: first 3, count 2 gives `slots[3]` and
            // `slots[4]`.
            row.slots = std::span<const SlotKind>(slots).subspan(f.slots.first, f.slots.count);
            row.param_names =
                std::span<const std::string_view>(params).subspan(f.param_names.first, f.param_names.count);
            row.unreserved = f.unreserved;
            row.family = f.family;
        }
        arity_rows.reserve(packed.arity_rows.size());
        for (const auto& r : packed.arity_rows) arity_rows.push_back(ArityRow{text(r.name), r.least, r.most});
    }
};

const BuiltinRows& builtin_rows() {
    // Never destroyed: the name index and callers keep pointers into it.
    static const BuiltinRows& rows = *new BuiltinRows;
    return rows;
}

// Counts builds for the tests only. Relaxed order is enough, as no other data is published through
// it.
std::atomic<int> g_index_builds{0};

// Open addressing with linear probing over a power-of-two table kept below a
// quarter full; built once and never modified afterwards.
class NameIndex {
public:
    // The order of the passes matters: group the rows by canonical name, add the other tables, and
    // only then derive `reserved` and `builtin_arity`, which read what the earlier passes set.
    NameIndex() {
        const std::span<const BuiltinFunction> rows = builtin_rows().functions;
        const std::size_t expected = rows.size() + 120;  // the entries and the other vocabulary words
        records_.reserve(expected);
        // With 895 rows `expected` is 1015, so the size doubles from 64 to 4096, the first power
        // of two not below 4060. The power of two lets `mask_` replace a division.
        std::size_t size = 64;
        while (size < 4 * expected) size *= 2;
        slots_.assign(size, kEmpty);
        mask_ = size - 1;

        // Each row's canonical record is found once and kept for the second pass;
        // most rows are their own canonical spelling.
        std::vector<std::uint16_t> canonical_of(rows.size());
        std::vector<std::uint16_t> named_of(rows.size());
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const BuiltinFunction& f = rows[k];
            // Slots are kept as numbers rather than references, because adding a record may move
            // `records_`.
            const std::uint16_t named = named_of[k] = record_slot(f.name);
            records_[named].entry.builtin = &f;  // a repeated name keeps the later entry
            // Comparing the names first saves a second probe when they are equal.
            canonical_of[k] = f.canonical == f.name ? named : record_slot(f.canonical);
            ++records_[canonical_of[k]].canonical_count;
        }
        std::uint32_t offset = 0;
        // Turns counts into start offsets: counts 1, 2, 0 give starts 0, 1, 3 and a total of 3.
        // Each count is reset because the next loop uses it as the fill position.
        for (NameRecord& r : records_) {
            r.canonical_first = offset;
            offset += r.canonical_count;
            r.canonical_count = 0;
        }
        canonical_entries_.resize(offset);
        // Walks the rows in table order, so each run keeps that order; `lookup_builtin_overload`
        // relies on it for its first match and its fallback.
        for (std::size_t k = 0; k < rows.size(); ++k) {
            NameRecord& r = records_[canonical_of[k]];
            canonical_entries_[r.canonical_first + r.canonical_count++] = &rows[k];
        }

        // From here on records may be new or already there; `record` returns either, and each loop
        // sets only its own field. New ones keep an empty canonical run.
        for (const ArityRow& row : builtin_rows().arity_rows) record(row.name).entry.arity = &row;
        for (const auto& [name, constant] : kConstantNames) record(name).entry.constant = constant;
        for (std::string_view w : kOptionKeywords) record(w).entry.option_keyword = true;
        for (std::string_view w : kValueWords) record(w).entry.value_word = true;
        for (std::string_view w : kGrammarKeywords) record(w).entry.grammar_keyword = true;
        for (std::string_view w : kStructuralNames) record(w).entry.structural = true;
        for (const auto& [w, hint] : kKeywordHints) record(w).hint = hint;
        for (const auto& [foreign, canonical] : kForeignNames) record(foreign).entry.foreign_canonical = canonical;

        for (NameRecord& r : records_) {
            NameEntry& e = r.entry;
            // `constant` is an optional, so this asks whether there is one: `Pi`, whose value is
            // 0, counts too. Option keywords and foreign spellings do not reserve a name by
            // themselves.
            e.reserved = e.grammar_keyword || e.constant || e.value_word || e.structural ||
                         (e.builtin != nullptr && !e.builtin->unreserved);
        }
        // Each row's canonical record is known from the first pass: no probe.
        for (std::size_t k = 0; k < rows.size(); ++k) {
            NameEntry& e = records_[named_of[k]].entry;
            // If a name occurs twice, only the row its entry kept may set this. The arity rows
            // must have been entered before.
            if (e.builtin == &rows[k]) e.builtin_arity = records_[canonical_of[k]].entry.arity;
        }
        g_index_builds.fetch_add(1, std::memory_order_relaxed);
    }

    // An empty slot proves the name absent, which holds because nothing is ever removed. The loop
    // has no other bound, so the table must always keep an empty slot; the mask wraps the probe
    // from the last slot to the first.
    const NameRecord* find(std::string_view name) const {
        for (std::uint64_t i = hash_name(name) & mask_;; i = (i + 1) & mask_) {
            const std::uint16_t slot = slots_[i];
            if (slot == kEmpty) return nullptr;
            const NameRecord& r = records_[slot];
            if (r.entry.name == name) return &r;
        }
    }

    /// The record at `slot`, as `slot_of` gave it.
    const NameRecord& at(std::uint16_t slot) const { return records_[slot]; }
    // `r` must be a record inside `records_`, such as `find` returns; for a copy the pointer
    // difference would mean nothing.
    std::uint16_t slot_of(const NameRecord& r) const { return static_cast<std::uint16_t>(&r - records_.data()); }

    std::span<const BuiltinFunction* const> canonical_entries(const NameRecord& r) const {
        return std::span<const BuiltinFunction* const>(canonical_entries_)
            .subspan(r.canonical_first, r.canonical_count);
    }

private:
    // Marks a free slot. `NameRef` stores slot numbers in the same 16 bits and keeps 0xFFFE and
    // 0xFFFF for itself, so record numbers must stay below 0xFFFE.
    static constexpr std::uint16_t kEmpty = 0xFFFF;

    NameRecord& record(std::string_view name) { return records_[record_slot(name)]; }

    // Finds the record of `name` or adds an empty one, and returns its number. The record keeps
    // the view and not the bytes, so `name` must point at text that lasts, as the tables' texts
    // do.
    std::uint16_t record_slot(std::string_view name) {
        for (std::uint64_t i = hash_name(name) & mask_;; i = (i + 1) & mask_) {
            std::uint16_t& slot = slots_[i];
            if (slot == kEmpty) {
                slot = static_cast<std::uint16_t>(records_.size());
                records_.emplace_back().entry.name = name;
                return slot;
            }
            if (records_[slot].entry.name == name) return slot;
        }
    }

    // In order of first entry; `slots_` holds numbers into it. Once built it must not move, since
    // callers keep pointers to its entries.
    std::vector<NameRecord> records_;
    std::vector<const BuiltinFunction*> canonical_entries_;
    std::vector<std::uint16_t> slots_;
    std::uint64_t mask_ = 0;
};

const NameIndex& name_index() {
    // Once-only: concurrent first users wait for the build. Never destroyed: freeing
    // its tables at exit cost more than a query's whole check.
    static const NameIndex& index = *new NameIndex;
    return index;
}

}  // namespace

std::span<const BuiltinFunction> builtin_functions() { return builtin_rows().functions; }

std::span<const ArityRow> arity_table() { return builtin_rows().arity_rows; }

const NameEntry* find_name(std::string_view name) {
    const NameRecord* r = name_index().find(name);
    return r ? &r->entry : nullptr;
}

// Stores the record's number in place of a pointer, which is what keeps a `NameRef` at two bytes.
// A miss is stored as well, so it is not looked up again.
NameRef NameRef::resolve(std::string_view name) {
    const NameIndex& index = name_index();
    const NameRecord* r = index.find(name);
    return r ? NameRef(index.slot_of(*r)) : unknown();
}

const NameEntry* NameRef::entry(std::string_view text) const {
    if (bits_ == kUnknown) return nullptr;
    // `text` matters only here; a resolved reference ignores it and makes no probe.
    if (bits_ == kUnresolved) return find_name(text);
    return &name_index().at(bits_).entry;
}

const BuiltinFunction* lookup_builtin(std::string_view name) {
    const NameRecord* r = name_index().find(name);
    // Null has two causes: the name is unknown, or it is known but is no function, as with a plain
    // grammar keyword.
    return r ? r->entry.builtin : nullptr;
}

std::span<const BuiltinFunction* const> builtins_with_canonical(std::string_view canonical) {
    const NameIndex& index = name_index();
    const NameRecord* r = index.find(canonical);
    if (!r) return {};
    return index.canonical_entries(*r);
}

const BuiltinFunction* lookup_builtin_overload(std::string_view canonical, std::uint64_t count) {
    const auto entries = builtins_with_canonical(canonical);
    if (entries.empty()) return nullptr;
    // An entry without a range ends the search, so a later entry whose range fits would not be
    // reached.
    for (const BuiltinFunction* f : entries) {
        if (!f->arity || f->arity->holds(count)) return f;
    }
    return entries.front();
}

// The rows are sorted for a search by halving; the index answers the same
// exactly, in one probe.
std::optional<ArityRange> arity_bounds(std::string_view canonical) {
    const NameRecord* r = name_index().find(canonical);
    if (!r || !r->entry.arity) return std::nullopt;
    return ArityRange{r->entry.arity->least, r->entry.arity->most};
}

// A value outside the enum's ten gives an empty text and does not read past the table or return
// "infinity".
std::string_view constant_name(BuiltinConstant constant) {
    const auto id = static_cast<std::size_t>(constant);
    return id < 10 ? kConstantNames[id].name : std::string_view{};  // the first ten rows are in identity order
}

bool option_keyword(std::string_view name) {
    const NameRecord* r = name_index().find(name);
    return r && r->entry.option_keyword;
}

// A scan of the short table rather than the name index: the parser asks about
// every name it reads, and needs nothing else of the index.
std::optional<std::string_view> foreign_alias(std::string_view name) {
    // Worked out at compile time: 8, the length of "arccosec". Any longer name is turned away
    // without a single comparison.
    constexpr auto kLongest =
        std::max_element(kForeignNames.begin(), kForeignNames.end(), [](const auto& a, const auto& b) {
            return a.first.size() < b.first.size();
        })->first.size();
    if (name.size() > kLongest) return std::nullopt;
    for (const auto& [foreign, target] : kForeignNames) {
        if (foreign == name) return target;
    }
    return std::nullopt;
}

std::string_view keyword_hint(std::string_view keyword) {
    const NameRecord* r = name_index().find(keyword);
    return r && !r->hint.empty() ? r->hint : kDefaultHint;
}

std::string keyword_value_hint(std::string_view keyword) {
    const std::string_view hint = keyword_hint(keyword);
    std::string out;
    // The 3 is the length of " = ". For "side" this reserves 4 + 3 + 10 = 17 bytes, so the appends
    // never have to grow the text.
    out.reserve(keyword.size() + 3 + hint.size());
    out.append(keyword).append(" = ").append(hint);
    return out;
}

bool is_reserved_name(std::string_view name) {
    const NameRecord* r = name_index().find(name);
    return r && r->entry.reserved;
}

namespace detail {
int name_index_builds() { return g_index_builds.load(std::memory_order_relaxed); }
}  // namespace detail

}  // namespace tessarin::syntax
