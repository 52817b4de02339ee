#pragma once

// Translated editor and catalogue texts. The English texts live in the code
// beside their use and are always the fall-back; Spanish, Japanese and Chinese
// come from six embedded JSON tables (lint texts and catalogue texts, one per
// language), each parsed on first use and kept for the life of the process.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace tessarin::assist {

/// The language of editor and catalogue texts. The program passes `English`
/// everywhere; the others are looked up in the embedded tables.
enum class Language : std::uint8_t {
    English = 0,
    Spanish = 1,
    Japanese = 2,
    Chinese = 3,
};

/// The translated fields of one key. `source` is a fingerprint of the English
/// texts the entry was made from; it is kept but never consulted.
struct TranslationEntry {
    std::string source;
    std::map<std::string, std::string, std::less<>> texts;
};

/// Hashes text keys so that look-ups by `std::string_view` need no copy.
struct TranslationKeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
};

/// The entries of one table by exact key.
using TranslationTable = std::unordered_map<std::string, TranslationEntry, TranslationKeyHash, std::equal_to<>>;

/// The two families of embedded tables.
enum class TranslationFamily : std::uint8_t { Lint, Catalog };

/// Reads a table from its JSON text: one object of entries, each an object of
/// strings with a "source" member. Anything else, anywhere, gives an empty table.
TranslationTable load_translations(std::string_view json);

/// The entry of `key` in `table` (null means no table), or null.
const TranslationEntry* find_translation(const TranslationTable* table, std::string_view key);

/// The text of `field` in the entry of `key`, as stored, or none.
std::optional<std::string_view> translated_text(const TranslationTable* table, std::string_view key,
                                                std::string_view field);

/// A lint-family text of a language; none for `English` and for anything the
/// language's table lacks. The table is parsed on its first use.
std::optional<std::string_view> lint_text(Language language, std::string_view key, std::string_view field);

/// The catalogue-family table of a language, parsed on first use; null for
/// `English` and when the table holds no entry (callers then use English).
const TranslationTable* translation_table(Language language);

/// True once the embedded table of that family and language has been parsed
/// (`English` has none and is never loaded).
bool translation_table_loaded(TranslationFamily family, Language language);

}  // namespace tessarin::assist
