#pragma once

// The fixed vocabulary of the query language: the built-in function table, the
// argument-count table, constants, option keywords, value words, foreign
// spellings, grammar keywords and structural names, with their look-ups.
//
// All names compare exactly and case-sensitively, byte for byte. Every table is
// read-only; the name index is built once, on first use, safely from any thread,
// and read without locks afterwards. No look-up allocates, except the ones that
// return an owned text (`keyword_value_hint`).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "syntax/builtin_slots.hpp"

namespace tessarin::syntax {

/// An argument-count range, both ends inclusive; `most` may be `kUnbounded`.
struct ArityRange {
    std::uint64_t least = 0;
    std::uint64_t most = 0;

    constexpr bool holds(std::uint64_t count) const { return least <= count && count <= most; }
    constexpr bool operator==(const ArityRange&) const = default;
};

/// One entry of the built-in function table (895 entries in a fixed order).
struct BuiltinFunction {
    /// A count range of this entry alone; only `ln` (1..1) and `log` (2..2),
    /// which share the canonical name `log`, have one.
    std::optional<ArityRange> arity;
    /// The kind of every argument position beyond `slots`.
    SlotKind rest_slot;
    /// The name as written in queries; unique in the table.
    std::string_view name;
    /// The name under which the function is documented, counted and grouped.
    std::string_view canonical;
    /// The kinds of the leading argument positions (may be shorter or longer
    /// than `param_names`).
    std::span<const SlotKind> slots;
    /// The parameter names of the positions; an empty text means "no name".
    std::span<const std::string_view> param_names;
    /// The name is also free for a user's own variable or function.
    bool unreserved = false;
    /// 1 to 17 for the built-ins with a notation of their own (see `Family`), else 0.
    std::uint8_t family = 0;

    /// The slot of argument position `k` (from 0): `slots[k]`, else `rest_slot`.
    constexpr SlotKind slot_at(std::size_t k) const { return k < slots.size() ? slots[k] : rest_slot; }
    /// The parameter name of position `k`, or none when missing or empty.
    constexpr std::optional<std::string_view> param_name_at(std::size_t k) const {
        if (k < param_names.size() && !param_names[k].empty()) return param_names[k];
        return std::nullopt;
    }
};

/// The `family` codes of the built-ins that the language also writes with a
/// notation of its own.
namespace family {
inline constexpr std::uint8_t kNone = 0;
inline constexpr std::uint8_t kSet = 1;
inline constexpr std::uint8_t kSetDelayed = 2;
inline constexpr std::uint8_t kFunction = 3;
inline constexpr std::uint8_t kPart = 4;
inline constexpr std::uint8_t kFactorial = 5;
inline constexpr std::uint8_t kDoubleFactorial = 6;
inline constexpr std::uint8_t kConditional = 7;
inline constexpr std::uint8_t kElement = 8;
inline constexpr std::uint8_t kSpan = 9;
inline constexpr std::uint8_t kMod = 10;
inline constexpr std::uint8_t kPiecewise = 11;
inline constexpr std::uint8_t kCompound = 12;
inline constexpr std::uint8_t kDerivative = 13;
inline constexpr std::uint8_t kConstruct = 14;
inline constexpr std::uint8_t kSqrt = 15;
inline constexpr std::uint8_t kExp = 16;
inline constexpr std::uint8_t kO = 17;
}  // namespace family

/// The built-in constants; the value is the constant's identity (0 to 9).
enum class BuiltinConstant : std::uint8_t {
    Pi = 0,  ///< `pi` (the lexer turns π into the name `pi`)
    E = 1,
    I = 2,
    Inf = 3,  ///< `inf`, also `infinity`
    NegInf = 4,
    ComplexInf = 5,
    Undefined = 6,
    EulerGamma = 7,
    GoldenRatio = 8,
    Catalan = 9,
};

/// One row of the argument-count table: a canonical name and its range.
struct ArityRow {
    std::string_view name;
    std::uint64_t least = 0;
    std::uint64_t most = 0;  ///< `kUnbounded` when there is no upper bound
};

/// The whole function table in its fixed order (the catalogue walks it).
std::span<const BuiltinFunction> builtin_functions();

/// The argument-count table, sorted by name in byte order.
std::span<const ArityRow> arity_table();

/// The entry whose `name` equals `name`, or null. `lookup_builtin("ln")` is the
/// `ln` entry (canonical `log`); "Sin" finds nothing.
const BuiltinFunction* lookup_builtin(std::string_view name);

/// Among the entries filed under canonical name `canonical` (in table order), the
/// first whose `arity` is absent or holds `count`; when none does, the first
/// entry; null when `canonical` is no canonical name. `log` with 1 gives `ln`,
/// with 2 gives `log`, with 3 gives `ln`; `ln` itself is not a canonical name.
const BuiltinFunction* lookup_builtin_overload(std::string_view canonical, std::uint64_t count);

/// The entries filed under canonical name `canonical`, in table order (empty
/// when it is none): `log` gives `ln` and `log`.
std::span<const BuiltinFunction* const> builtins_with_canonical(std::string_view canonical);

/// The argument-count range of canonical name `canonical`, or none when the
/// table has no row for it (`log` and `ln` have none).
std::optional<ArityRange> arity_bounds(std::string_view canonical);

/// The name of a constant as the table writes it ("pi", "e", ..., "catalan").
std::string_view constant_name(BuiltinConstant constant);

/// True for the fourteen option keywords (`method`, `assuming`, `direction`, ...).
bool option_keyword(std::string_view name);

/// Everything the vocabulary says of one name, found in one look-up. The
/// lexer resolves each name it reads to its entry once (`NameRef`), and every
/// pass over the tokens or the tree reads the entry from there.
struct NameEntry {
    std::string_view name;
    const BuiltinFunction* builtin = nullptr;  ///< the function-table entry of this name
    const ArityRow* arity = nullptr;           ///< this name's row of the argument-count table
    const ArityRow* builtin_arity = nullptr;   ///< the row of `builtin`'s canonical name
    std::string_view foreign_canonical;        ///< for a foreign spelling, the name it stands for
    std::optional<BuiltinConstant> constant;
    bool option_keyword = false;
    bool value_word = false;
    bool grammar_keyword = false;
    bool structural = false;  ///< a literal or structural name (`add`, `bigfloat`, ...)
    bool reserved = false;    ///< as `is_reserved_name` says
};

/// A name resolved against the vocabulary: its entry, no entry, or not yet
/// resolved (a tree built by hand). Two bytes, so tokens and identifiers
/// carry it in their padding.
class NameRef {
public:
    constexpr NameRef() = default;
    /// The resolution of `name`.
    static NameRef resolve(std::string_view name);
    /// For a name the vocabulary lacks.
    static constexpr NameRef unknown() { return NameRef(kUnknown); }

    bool resolved() const { return bits_ != kUnresolved; }
    /// The entry of a resolved name, null when there is none; for a name not
    /// yet resolved, `text`'s entry, looked up now.
    const NameEntry* entry(std::string_view text) const;

private:
    static constexpr std::uint16_t kUnresolved = 0xFFFF;
    static constexpr std::uint16_t kUnknown = 0xFFFE;
    explicit constexpr NameRef(std::uint16_t bits) : bits_(bits) {}
    std::uint16_t bits_ = kUnresolved;
};

/// The entry of `name`, or null when the vocabulary does not know it.
const NameEntry* find_name(std::string_view name);

/// The canonical function name of a foreign spelling (`tg` → `tan`), or none.
std::optional<std::string_view> foreign_alias(std::string_view name);

/// The placeholder shown after keyword `keyword` in a usage line: "left|right"
/// for `side`, "n" for `order`, ..., "value" for any other keyword.
std::string_view keyword_hint(std::string_view keyword);

/// The keyword, " = " and its placeholder: "side = left|right", "method = value".
std::string keyword_value_hint(std::string_view keyword);

/// True when a user may not take `name` for a name of their own: a grammar
/// keyword, a constant (also `infinity`), a value word, a built-in without the
/// `unreserved` flag, or a literal or structural name (`add`, `bigfloat`, ...).
bool is_reserved_name(std::string_view name);

namespace detail {
/// How many times the name index has been built in this process (tests: once).
int name_index_builds();
}  // namespace detail

}  // namespace tessarin::syntax
