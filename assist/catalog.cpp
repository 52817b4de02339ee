/*
 * Turns documentation records and the built-in table into catalogue entries, and finds entries by
 * name. document_function makes one entry: from the record's own forms when it has some
 * (documented_form), else from the built-in table (made_up_forms); both paths end in
 * resolve_slot_docs. build_catalog applies it to a sorted list of records and undocumented
 * built-ins, build_entry to a single name. The English catalogue is built once and shared, and
 * catalog_entry finds names in it by binary search, so its order by name must hold. With a
 * translation table, entries are made anew, and texts the table lacks fall back to English.
 */
#include "assist/catalog.hpp"

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

namespace tessarin::assist {

namespace {

using syntax::BuiltinFunction;
using syntax::SlotKind;

// One argument style of a slot kind, with the keyword it carries.
struct Style {
    ParamStyle style;
    // Set for the Keyword style alone and empty for the others. It is a view, so the slot's text
    // must outlive the Style.
    std::string_view keyword;
};

// The argument styles of one slot kind, in order (a point with a keyword is
// two arguments: the point, then the keyword).
void append_styles(SlotKind slot, std::vector<Style>& out) {
    // A tag adds one or two styles. documented_form keeps calling this until it has enough styles,
    // so a new tag must add at least one, or that loop could run without end.
    switch (slot.tag) {
        case SlotKind::Positional:
            out.push_back({ParamStyle::Plain, {}});
            return;
        case SlotKind::Keyword:
            out.push_back({ParamStyle::Keyword, slot.keyword});
            return;
        case SlotKind::Iterator:
            out.push_back({ParamStyle::Iterator, {}});
            return;
        case SlotKind::PointWithKeyword:
            out.push_back({ParamStyle::Bound, {}});
            out.push_back({ParamStyle::Keyword, slot.keyword});
            return;
        case SlotKind::Point:
            out.push_back({ParamStyle::Bound, {}});
            return;
        case SlotKind::Variables:
            out.push_back({ParamStyle::Variables, {}});
            return;
        case SlotKind::VariableList:
            out.push_back({ParamStyle::Locals, {}});
            return;
        case SlotKind::Variable:
            out.push_back({ParamStyle::VariableOrCount, {}});
            return;
    }
}

// Leaves the shapes and the description as ParamSpec creates them, because a form made without a
// record has no texts of its own for them.
ParamSpec made_up_spec(ParamStyle style, std::string label, std::string_view keyword = {}) {
    ParamSpec spec;
    spec.style = style;
    spec.keyword = keyword;
    spec.label = std::move(label);
    return spec;
}

// The arguments of position `k` of `entry` in a form made from the built-in
// table alone.
void append_made_up(const BuiltinFunction& entry, std::size_t k, std::vector<ParamSpec>& out) {
    const SlotKind slot = entry.slot_at(k);
    const auto param = entry.param_name_at(k);
    // The tags give the same styles in the same order as in append_styles. Change both together,
    // or documented and made-up forms of one built-in would disagree about its arguments.
    switch (slot.tag) {
        case SlotKind::Positional:
            if (param) {
                out.push_back(made_up_spec(ParamStyle::Plain, std::string(*param)));
            } else {
                // Positions count from 0 but labels from 1: an unnamed first argument is "expr",
                // and the one at k = 1 is "arg2".
                out.push_back(
                    made_up_spec(ParamStyle::Plain, k == 0 ? std::string("expr") : fmt::format("arg{}", k + 1)));
            }
            return;
        case SlotKind::Keyword:
            out.push_back(made_up_spec(ParamStyle::Keyword, std::string(slot.keyword), slot.keyword));
            return;
        case SlotKind::Iterator:
            out.push_back(made_up_spec(ParamStyle::Iterator, std::string(param.value_or("x"))));
            return;
        case SlotKind::PointWithKeyword:
            // One position gives two arguments here, so `out` can grow faster than k. The point's
            // label is a fixed "x", whatever name the table has for the position.
            out.push_back(made_up_spec(ParamStyle::Bound, "x"));
            out.push_back(made_up_spec(ParamStyle::Keyword, std::string(slot.keyword), slot.keyword));
            return;
        case SlotKind::Point:
            out.push_back(made_up_spec(ParamStyle::Bound, "x"));
            return;
        case SlotKind::Variables:
            out.push_back(made_up_spec(ParamStyle::Variables, std::string(param.value_or("variables"))));
            return;
        case SlotKind::VariableList:
            out.push_back(made_up_spec(ParamStyle::Locals, "[x, ...]"));
            return;
        case SlotKind::Variable:
            out.push_back(made_up_spec(ParamStyle::VariableOrCount, "x"));
            return;
    }
}

// Writes one slot's part of an example call, without the separator that generated_example puts
// before it. A point with a keyword writes both its arguments at once, with a fixed value: keyword
// "order" gives "x = 0, order = 3". A lone keyword slot takes its value from keyword_example
// instead and gives "order = 6".
void append_example_argument(SlotKind slot, std::string& out) {
    switch (slot.tag) {
        case SlotKind::Positional:
        case SlotKind::Variables:
        case SlotKind::Variable:
            out.append("x");
            return;
        case SlotKind::Keyword:
            out.append(slot.keyword).append(" = ").append(keyword_example(slot.keyword));
            return;
        case SlotKind::Iterator:
            out.append("x = 1..3");
            return;
        case SlotKind::PointWithKeyword:
            out.append("x = 0, ").append(slot.keyword).append(" = 3");
            return;
        case SlotKind::Point:
            out.append("x = 0");
            return;
        case SlotKind::VariableList:
            out.append("[x]");
            return;
    }
}

// The translated text of field `field()` in the record's entry when there is
// one, else `english`. Translations replace only texts that exist in English.
// The field's name is made only when there is a table to look it up in.
template <class Field>
std::string translated_or(const TranslationTable* table, const std::string& key, Field&& field,
                          std::string_view english) {
    if (table != nullptr && !english.empty()) {
        if (auto text = translated_text(table, key, field())) return std::string(*text);
    }
    return std::string(english);
}

// Joins form `i` of the record with the argument styles of the built-in it is written with. `i`
// must be below doc.variants.size(); it also numbers the form's fields in the translation table,
// so reordering a record's forms changes which translations they get.
VariantInfo documented_form(const FunctionDoc& doc, std::size_t i, const TranslationTable* table,
                            const std::string& key) {
    const VariantDoc& form = doc.variants[i];
    // Looked up by the form's own name, which may be an alias of the record's. When it is not a
    // built-in, the parameters keep ParamSpec's default style and get no keyword.
    const BuiltinFunction* entry = syntax::lookup_builtin(form.name);

    std::vector<Style> styles;
    if (entry != nullptr) {
        // k counts slots while `styles` counts arguments, and the two drift apart at a point with
        // a keyword. For three parameters, a positional slot gives one style and a point with a
        // keyword two more, so the loop ends after two slots. It may also end with one style too
        // many, which the loop below never reads.
        for (std::size_t k = 0; styles.size() < form.params.size(); ++k) append_styles(entry->slot_at(k), styles);
    }

    std::vector<ParamSpec> specs;
    specs.reserve(form.params.size());
    for (std::size_t j = 0; j < form.params.size(); ++j) {
        const ParamDoc& p = form.params[j];
        ParamSpec spec;
        // False only when the built-in was not found: otherwise the loop above has left at least
        // one style for each parameter.
        if (j < styles.size()) {
            spec.style = styles[j].style;
            spec.keyword = styles[j].keyword;
        }
        spec.label = p.name;
        spec.shapes.assign(p.shapes.begin(), p.shapes.end());
        // Both numbers in the field name count from 0: the second parameter of the first form is
        // "variant.0.param.1.about".
        spec.about = translated_or(
            table, key, [&] { return fmt::format("variant.{}.param.{}.about", i, j); }, p.about);
        specs.push_back(std::move(spec));
    }

    std::vector<std::string> examples(form.examples.begin(), form.examples.end());
    // Examples from the record are kept as written, and one is generated only when there are none.
    // If the form's name is not a built-in, the record's name is tried, and if that fails too the
    // list stays empty.
    if (examples.empty()) {
        const BuiltinFunction* source = entry != nullptr ? entry : syntax::lookup_builtin_overload(doc.name, 0);
        if (source != nullptr) examples.push_back(generated_example(*source, form.params.size()));
    }

    std::string about = translated_or(
        table, key, [&] { return fmt::format("variant.{}.about", i); }, form.about);
    return resolve_slot_docs(form.name, specs, form.rest, std::move(about), std::move(examples), table);
}

// Makes one form for each argument count in the range that has an overload in the built-in table.
// The range comes from the argument-count table, else from the record's override, else from the
// size of the built-in's own entry. A name without overloads gives an empty list.
std::vector<VariantInfo> made_up_forms(const FunctionDoc& doc, const TranslationTable* table) {
    std::optional<syntax::ArityRange> range = syntax::arity_bounds(doc.name);
    if (!range) range = doc.arity_override;
    if (!range) {
        std::uint64_t n = 1;
        if (const BuiltinFunction* e = syntax::lookup_builtin_overload(doc.name, 0)) {
            // The longer of the two lists decides: two slots and three parameter names give n = 3,
            // so the range is 3 to 3. The 1 keeps an entry with neither from getting a count of 0.
            n = std::max<std::uint64_t>({e->slots.size(), e->param_names.size(), 1});
        }
        range = syntax::ArityRange{n, n};
    }
    const bool rest = range->most == syntax::kUnbounded;
    // Without an upper bound, only the shortest form is made, and `rest` marks that more arguments
    // may follow. A range of 2 to unbounded thus gives a single form of two arguments, and a range
    // of 1 to 3 gives up to three forms.
    const std::uint64_t last = rest ? range->least : range->most;

    std::vector<VariantInfo> forms;
    for (std::uint64_t c = range->least; c <= last; ++c) {
        const BuiltinFunction* e = syntax::lookup_builtin_overload(doc.name, c);
        // Counts inside the range may have no overload; they are passed over and leave no empty
        // form behind.
        if (e != nullptr) {
            std::vector<ParamSpec> specs;
            for (std::size_t k = 0; k < c; ++k) append_made_up(*e, k, specs);
            std::vector<std::string> examples;
            // Only the form with the fewest arguments gets a generated example. If that count has
            // no overload, the longer forms still get none.
            if (c == range->least) examples.push_back(generated_example(*e, c));
            forms.push_back(resolve_slot_docs(e->name, specs, rest, {}, std::move(examples), table));
        }
        if (c == last) break;  // `last` may be the largest count there is
    }
    return forms;
}

}  // namespace

std::string_view keyword_example(std::string_view keyword) {
    static constexpr std::pair<std::string_view, std::string_view> kExamples[] = {
        {"at", "0"},      {"side", "right"},     {"order", "6"},         {"domain", "real"},
        {"digits", "30"}, {"assuming", "x > 0"}, {"direction", "right"},
    };
    // The names must match exactly. The result views string literals, so callers may keep it.
    for (const auto& [name, example] : kExamples) {
        if (name == keyword) return example;
    }
    return "value";
}

std::string summary_from_template(std::string_view name) {
    std::string spaced(name);
    std::replace(spaced.begin(), spaced.end(), '_', ' ');
    const std::string_view text = spaced;
    // The predicate test comes first, so a name that fits both patterns is treated as a predicate.
    // "is_prime" becomes "is prime", and dropping the three characters of "is " leaves "prime" for
    // the sentence.
    if (text.starts_with("is ")) {
        return fmt::format("Test whether the argument satisfies {}.", text.substr(3));
    }
    if (text.ends_with(" data")) {
        // Drops the five characters of " data": "fixed_point_data" gives "Return the fixed point
        // theorem record, ...".
        return fmt::format("Return the {} theorem record, including its stated validity conditions.",
                           text.substr(0, text.size() - 5));
    }
    return {};
}

std::string generated_example(const BuiltinFunction& entry, std::size_t count) {
    std::string out(entry.name);
    out.push_back('(');
    for (std::size_t k = 0; k < count; ++k) {
        if (k > 0) out.append(", ");
        append_example_argument(entry.slot_at(k), out);
    }
    out.push_back(')');
    return out;
}

FunctionInfo document_function(std::size_t category, const FunctionDoc& doc, const TranslationTable* table) {
    FunctionInfo info;
    info.name = doc.name;
    // Entry keys look like "fn.log". Without a table the key is never read, because the table is
    // tested before each lookup.
    const std::string key = table != nullptr ? fmt::format("fn.{}", doc.name) : std::string();

    // The canonical name may be among the entries filed under it, so it is left out of its own
    // aliases.
    for (const BuiltinFunction* e : syntax::builtins_with_canonical(doc.name)) {
        if (e->name != doc.name) info.aliases.emplace_back(e->name);
    }

    if (!doc.variants.empty()) {
        info.variants.reserve(doc.variants.size());
        for (std::size_t i = 0; i < doc.variants.size(); ++i)
            info.variants.push_back(documented_form(doc, i, table, key));
    } else {
        info.variants = made_up_forms(doc, table);
    }

    // Looked up even when the record has no English summary, unlike the texts that go through
    // translated_or. A translation can therefore stand in for a summary that would otherwise be
    // made from the name.
    const std::optional<std::string_view> translated =
        table != nullptr ? translated_text(table, key, "summary") : std::nullopt;
    // Tells about the record alone: a translated summary or one made from the name does not set
    // it. A record with an empty summary counts as described and keeps its empty text.
    info.described = doc.summary.has_value();
    if (translated) {
        info.summary = *translated;
    } else if (doc.summary) {
        info.summary = *doc.summary;
    } else {
        info.summary = summary_from_template(doc.name);
    }

    for (const VariantInfo& v : info.variants) {
        // Signatures are not checked for duplicates, so signatures[i] belongs to variants[i].
        // Examples are, and the first occurrence keeps its place.
        info.signatures.push_back(v.label);
        for (const std::string& example : v.examples) {
            if (std::find(info.examples.begin(), info.examples.end(), example) == info.examples.end()) {
                info.examples.push_back(example);
            }
        }
    }
    info.category = category_name(category);
    info.steps = doc.steps;
    info.visibility = doc.visibility;
    return info;
}

std::vector<FunctionInfo> build_catalog(const TranslationTable* table) {
    // The names are put in order before the entries are made, so that no entry is moved.
    struct Source {
        std::string_view name;  // a view of static data: the records or the built-in table
        std::size_t category;
        const FunctionDoc* doc;  // none for an undocumented built-in
    };
    std::vector<Source> sources;
    sources.reserve(syntax::builtin_functions().size());
    std::unordered_set<std::string_view> named;
    for (std::size_t c = 0; c < kCategoryCount; ++c) {
        for (const FunctionDoc& doc : documentation(c)) {
            // Records are added without a duplicate check: two records of one name give two
            // entries. `named` only keeps the built-ins below from repeating them.
            sources.push_back({doc.name, c, &doc});
            named.insert(doc.name);
        }
    }
    for (const BuiltinFunction& entry : syntax::builtin_functions()) {
        // Overloads and aliases share a canonical name, and insert reports true only for its first
        // appearance. "ln", filed under "log", thus adds nothing once "log" is there.
        if (named.insert(entry.canonical).second) sources.push_back({entry.canonical, kFallbackCategory, nullptr});
    }
    // Stable, so records of equal name stay in category order, on which build_entry and
    // catalog_entry rely. The comparison must stay the same as the one in catalog_entry's search.
    std::stable_sort(sources.begin(), sources.end(), [](const Source& a, const Source& b) { return a.name < b.name; });
    std::vector<FunctionInfo> out;
    out.reserve(sources.size());
    for (const Source& s : sources) {
        if (s.doc != nullptr) {
            out.push_back(document_function(s.category, *s.doc, table));
        } else {
            // A record with only a name sends document_function down its fallback paths: forms
            // from the built-in table and a summary from a translation or the name.
            FunctionDoc bare;
            bare.name = s.name;
            out.push_back(document_function(s.category, bare, table));
        }
    }
    return out;
}

std::optional<FunctionInfo> build_entry(std::string_view name, const TranslationTable* table) {
    // The first record of the name, in category order: the one that sorts first in build_catalog.
    for (std::size_t c = 0; c < kCategoryCount; ++c) {
        for (const FunctionDoc& doc : documentation(c)) {
            if (doc.name == name) return document_function(c, doc, table);
        }
    }
    // an undocumented built-in: the name must be canonical, not an alias filed under another
    const auto entries = syntax::builtins_with_canonical(name);
    if (entries.empty() || entries.front()->canonical != name) return std::nullopt;
    // Must stay the same as the bare record and category in build_catalog, or the two would give
    // different entries for one built-in.
    FunctionDoc bare;
    bare.name = name;
    return document_function(kFallbackCategory, bare, table);
}

const std::vector<FunctionInfo>& function_catalog() {
    // Never destroyed: taking it apart at exit cost a sixth of building it.
    static const std::vector<FunctionInfo>* const catalog = new std::vector<FunctionInfo>(build_catalog(nullptr));
    // catalog_entry hands out pointers into this vector, so its elements must never move or
    // change.
    return *catalog;
}

std::optional<CatalogEntry> catalog_entry(std::string_view name, Language language) {
    // Turns an alias into the name its entry is filed under. A name that is not a built-in is
    // searched for as it stands, so a record without a built-in can still be found.
    if (const BuiltinFunction* b = syntax::lookup_builtin(name)) name = b->canonical;
    const std::vector<FunctionInfo>& catalog = function_catalog();
    const auto it = std::lower_bound(catalog.begin(), catalog.end(), name,
                                     [](const FunctionInfo& f, std::string_view n) { return f.name < n; });
    // The search stops at the first name not less than the wanted one, which may be a different
    // name: "lo" could stop at "log". Hence the test for equality.
    if (it == catalog.end() || it->name != name) return std::nullopt;

    const TranslationTable* table = translation_table(language);
    if (table == nullptr) return CatalogEntry(&*it);
    for (std::size_t c = 0; c < kCategoryCount; ++c) {
        for (const FunctionDoc& doc : documentation(c)) {
            // The first match in category order is also the record that the stable sort puts first
            // among equal names, so the translated entry describes the same record as the shared
            // one.
            if (doc.name == name) return CatalogEntry(document_function(c, doc, table));
        }
    }
    return CatalogEntry(&*it);
}

}  // namespace tessarin::assist
