/*
 * Expands the packed documentation tables into linked records once, at the first request, and
 * answers every category index from that result. Records hold views and spans: text points into
 * the packed data, and later tables point into earlier ones. That fixes the build order in unpack:
 * parameters and examples, then variants, functions and lists.
 */
#include <array>
#include <vector>

#include "assist/catalog_docs_packed.hpp"

namespace tessarin::assist {

namespace {

// The spans point into these vectors' buffers, so a vector must not grow once another table refers
// to it, and a copy would still point into the original.
struct Views {
    std::vector<ParamDoc> params;
    std::vector<std::string_view> examples;
    std::vector<VariantDoc> variants;
    std::vector<FunctionDoc> functions;
    std::array<std::span<const FunctionDoc>, kCategoryCount> lists;
};

// The range must lie inside the rows already in the table, which subspan takes as a precondition.
template <class T>
std::span<const T> rows(const std::vector<T>& table, PackedRange range) {
    return std::span<const T>(table).subspan(range.first, range.count);
}

Views unpack(const PackedDocs& d) {
    const auto text = [&](PackedText t) { return t.in(d.text); };
    Views v;
    v.params.reserve(d.params.size());
    for (const PackedParam& p : d.params) {
        v.params.push_back({text(p.name), d.shapes.subspan(p.shapes.first, p.shapes.count), text(p.about)});
    }
    v.examples.reserve(d.examples.size());
    for (const PackedText& e : d.examples) v.examples.push_back(text(e));
    v.variants.reserve(d.variants.size());
    for (const PackedVariant& f : d.variants) {
        v.variants.push_back(
            {text(f.name), rows(v.params, f.params), text(f.about), rows(v.examples, f.examples), f.rest});
    }
    v.functions.reserve(d.functions.size());
    for (const PackedFunction& f : d.functions) {
        FunctionDoc doc;
        doc.name = text(f.name);
        if (f.has_arity) doc.arity_override = syntax::ArityRange{f.least, f.most};
        doc.variants = rows(v.variants, f.variants);
        if (f.has_summary) doc.summary = text(f.summary);
        doc.steps = f.steps;
        doc.visibility = f.visibility;
        v.functions.push_back(doc);
    }
    // Categories missing from the packed data keep an empty span.
    for (std::size_t c = 0; c < kCategoryCount && c < d.categories.size(); ++c) {
        v.lists[c] = rows(v.functions, d.categories[c]);
    }
    return v;
}

}  // namespace

std::span<const FunctionDoc> documentation(std::size_t category) {
    // The vectors' buffers stay where they are when the result is moved here.
    static const Views views = unpack(packed_docs());
    if (category >= kCategoryCount) return {};
    return views.lists[category];
}

}  // namespace tessarin::assist
