#pragma once

// The function catalogue: the documented view of the built-in functions, one
// entry per canonical name, made from the documentation records and the
// built-in table. The English catalogue is built once per process, on first
// use, and shared by every reader.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "assist/catalog_docs.hpp"
#include "assist/param_docs.hpp"
#include "assist/translations.hpp"
#include "syntax/builtins.hpp"

namespace tessarin::assist {

/// One function of the catalogue (fields in the order the catalogue JSON writes them).
struct FunctionInfo {
    std::string name;                     ///< the canonical name
    std::vector<std::string> aliases;     ///< the other built-in names filed under it, in table order
    std::string category;                 ///< the English name of its category, also in translated entries
    std::vector<std::string> signatures;  ///< the label of every form, in form order
    std::string summary;                  ///< may be empty
    std::vector<std::string> examples;    ///< the examples of all forms, each text once
    bool steps = false;
    Visibility visibility = Visibility::Advanced;
    bool described = false;  ///< the record has a summary of its own
    std::vector<VariantInfo> variants;
};

/// The shared English catalogue, sorted by name in byte order; built on first
/// use (concurrent first readers wait for the one build) and never changed.
const std::vector<FunctionInfo>& function_catalog();

/// A catalogue built from the shipped records and the built-in table, with
/// texts from `table` where it has them; sorted by name in byte order.
std::vector<FunctionInfo> build_catalog(const TranslationTable* table = nullptr);

/// The entry of canonical catalogue name `name` built on its own, the same as
/// `build_catalog` would make it; none when the catalogue has no such name.
/// For a caller that shows one entry and need not build them all.
std::optional<FunctionInfo> build_entry(std::string_view name, const TranslationTable* table = nullptr);

/// The entry of one record of category `category`.
FunctionInfo document_function(std::size_t category, const FunctionDoc& doc, const TranslationTable* table = nullptr);

/// A catalogue entry handed to a caller: the shared English entry, or a
/// translated entry that the caller owns.
class CatalogEntry {
public:
    explicit CatalogEntry(const FunctionInfo* shared) : entry_(shared) {}
    explicit CatalogEntry(FunctionInfo owned) : entry_(std::move(owned)) {}

    const FunctionInfo& operator*() const { return entry_.index() == 0 ? *std::get<0>(entry_) : std::get<1>(entry_); }
    const FunctionInfo* operator->() const { return &**this; }
    /// True when this is the entry of the shared English catalogue.
    bool is_shared() const { return entry_.index() == 0; }

private:
    std::variant<const FunctionInfo*, FunctionInfo> entry_;
};

/// The entry of a built-in or catalogue name ("ln" gives the entry of "log") in
/// `language`, or none. Translated entries are built anew on every call.
std::optional<CatalogEntry> catalog_entry(std::string_view name, Language language);

/// An example value for keyword `keyword` ("right" for "side"; "value" for
/// keywords without one of their own).
std::string_view keyword_example(std::string_view keyword);

/// The summary of an undocumented "is_..." predicate or "..._data" theorem
/// record, made from its name; empty for any other name.
std::string summary_from_template(std::string_view name);

/// A call of `entry` with `count` made-up arguments, one per position by its
/// slot kind: "series(x, x = 0, order = 3)".
std::string generated_example(const syntax::BuiltinFunction& entry, std::size_t count);

}  // namespace tessarin::assist
