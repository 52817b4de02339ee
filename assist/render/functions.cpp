/*
 * Selects entries of the function catalogue and lays them out as text or JSON.
 * render_functions_search resolves a word to one entry or falls back to a search, or lists the
 * catalogue, then narrows by category and cuts to the limit. Its result feeds the renderers: a
 * CatalogSummary fits render_functions_list, while the entries and count of a FunctionsEntries fit
 * render_function_detail and render_functions_json. Entries are plain pointers, so what they point
 * to, the catalogue or the selection's `exact`, has to outlive the rendering.
 */
#include "assist/render/functions.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "assist/catalog_search.hpp"
#include "assist/names.hpp"
#include "l10n/render.hpp"
#include "platform/lowercase.hpp"
#include "platform/utf8_text.hpp"
#include "syntax/builtins.hpp"

namespace tessarin::assist {

using platform::contains_text;

namespace {

using protocol::JsonValue;

bool listed(const FunctionInfo& f) { return f.visibility != Visibility::Internal; }

// Sort key for the listing: Core gives 0, Internal 2, and whatever else there is shares 1.
unsigned visibility_rank(Visibility v) { return v == Visibility::Core ? 0 : v == Visibility::Internal ? 2 : 1; }

// The catalogue name a word stands for: an alias leads to its function.
std::string_view resolved_name(std::string_view word) {
    // A word that is no builtin comes back unchanged, so the lookup that follows decides whether
    // it means anything. The returned view may point into `word`, whose text has to live as long
    // as the view is used.
    const syntax::BuiltinFunction* b = syntax::lookup_builtin(word);
    return b != nullptr ? b->canonical : word;
}

const FunctionInfo* entry_named(std::string_view name) {
    const auto& catalog = function_catalog();
    // The binary search relies on the catalogue being sorted by name in byte order. lower_bound
    // stops at the first name not less than the one sought, so equality is tested before the entry
    // is returned. Null means there is no such name.
    const auto it = std::lower_bound(catalog.begin(), catalog.end(), name,
                                     [](const FunctionInfo& f, std::string_view n) { return f.name < n; });
    return it != catalog.end() && it->name == name ? &*it : nullptr;
}

// The one category that the text names: by its lower-cased name, else the one
// whose lower-cased name contains the text.
std::optional<std::string> unique_category(std::string_view lowered) {
    std::optional<std::string> contained;
    std::size_t containing = 0;
    for (const auto& [name, count] : count_categories()) {
        const std::string lower = platform::lowercase(name);
        // An exact match wins at once, even after other names contained the text. If the
        // categories were Algebra and Linear Algebra, "algebra" would give the first, while "al"
        // would fit both and give nothing. `lowered` must already be in lower case, as it is
        // compared unchanged.
        if (lower == lowered) return name;
        if (contains_text(lower, lowered)) {
            ++containing;
            contained = name;
        }
    }
    if (containing == 1) return contained;
    return std::nullopt;
}

std::string join(const std::vector<std::string>& items, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += separator;
        out += items[i];
    }
    return out;
}

std::string padded(std::string_view text, std::size_t width) {
    std::string out(text);
    const std::size_t n = platform::count_chars(text);
    // Width counts characters, not bytes, so names with multi-byte letters still line up. The test
    // keeps width - n from wrapping, and a longer text is returned whole.
    if (n < width) out.append(width - n, ' ');
    return out;
}

std::string one_entry(const FunctionInfo& f) {
    std::vector<std::string> lines;
    lines.push_back(f.name);
    lines.push_back(f.summary.empty() ? l10n::render(Text::message("output-functions-no-description-generic"))
                                      : f.summary);
    lines.push_back(l10n::render(Text::message("output-functions-category").arg("category", f.category)));
    if (f.visibility == Visibility::Internal) lines.push_back(l10n::render(Text::message("output-functions-internal")));
    if (f.steps) lines.push_back(l10n::render(Text::message("output-functions-steps")));
    if (!f.aliases.empty()) {
        lines.push_back(l10n::render(Text::message("output-functions-aliases").arg("aliases", join(f.aliases, ", "))));
    }
    lines.push_back(l10n::render(Text::message("output-functions-signatures")));
    for (const VariantInfo& v : f.variants) lines.push_back("  " + v.label + (v.about.empty() ? "" : ": " + v.about));
    // An entry without written documentation ends after its signatures.
    if (f.described) {
        // Parameters are gathered across the variants by label, and the first one met supplies the
        // description and the accepted kinds. The pointers go into f.variants, which stays
        // unchanged here.
        std::vector<const ParamInfo*> params;
        for (const VariantInfo& v : f.variants) {
            for (const ParamInfo& p : v.params) {
                if (p.label == "...") continue;
                if (std::any_of(params.begin(), params.end(), [&](const ParamInfo* q) { return q->label == p.label; }))
                    continue;
                params.push_back(&p);
            }
        }
        if (!params.empty()) {
            lines.push_back(l10n::render(Text::message("output-functions-parameters")));
            for (const ParamInfo* p : params) {
                std::string line = "  " + p->label;
                if (!p->about.empty()) line += ": " + p->about;
                if (!p->accepts.empty()) {
                    std::string kinds = p->accepts.front().text;
                    // Kinds are folded from the left: a, b and c become or(or(a, b), c), so the
                    // joining word comes from the message and not from this code.
                    for (std::size_t i = 1; i < p->accepts.size(); ++i) {
                        kinds = l10n::render(Text::message("output-functions-or")
                                                 .arg("first", std::move(kinds))
                                                 .arg("next", p->accepts[i].text));
                    }
                    line += ' ' + l10n::render(Text::message("output-functions-takes").arg("kinds", std::move(kinds)));
                }
                lines.push_back(std::move(line));
            }
        }
        if (!f.examples.empty()) {
            lines.push_back(l10n::render(Text::message("output-functions-examples")));
            for (const std::string& e : f.examples) lines.push_back("  " + e);
        }
    }
    return join(lines, "\n");
}

JsonValue strings(const std::vector<std::string>& items) {
    // Starting from an explicit array keeps an empty list as [] instead of null.
    JsonValue out = JsonValue::array();
    for (const std::string& s : items) out.push_back(s);
    return out;
}

JsonValue entry_json(const FunctionInfo& f) {
    // Stands in for the examples of an undescribed function, both at the top and in its variants.
    // The keys are written either way, so the JSON keeps the same shape.
    const std::vector<std::string> none;
    JsonValue o = JsonValue::object();
    o["name"] = f.name;
    o["aliases"] = strings(f.aliases);
    o["category"] = f.category;
    o["signatures"] = strings(f.signatures);
    o["summary"] = f.summary;
    o["examples"] = strings(f.described ? f.examples : none);
    o["steps"] = f.steps;
    o["visibility"] = std::string(visibility_name(f.visibility));
    o["described"] = f.described;
    JsonValue variants = JsonValue::array();
    for (const VariantInfo& v : f.variants) {
        JsonValue variant = JsonValue::object();
        variant["label"] = v.label;
        variant["about"] = v.about;
        JsonValue params = JsonValue::array();
        for (const ParamInfo& p : v.params) {
            JsonValue param = JsonValue::object();
            param["label"] = p.label;
            param["about"] = p.about;
            JsonValue accepts = JsonValue::array();
            for (const AcceptedValue& a : p.accepts) {
                JsonValue accept = JsonValue::object();
                accept["text"] = a.text;
                accept["example"] = a.example;
                accepts.push_back(std::move(accept));
            }
            param["accepts"] = std::move(accepts);
            params.push_back(std::move(param));
        }
        variant["params"] = std::move(params);
        variant["examples"] = strings(f.described ? v.examples : none);
        variants.push_back(std::move(variant));
    }
    o["variants"] = std::move(variants);
    return o;
}

}  // namespace

std::map<std::string, std::size_t> count_categories() {
    std::map<std::string, std::size_t> counts;
    for (const FunctionInfo& f : function_catalog()) {
        // A category whose functions are all internal gets no key, so unique_category can't pick
        // it.
        if (listed(f)) ++counts[f.category];
    }
    return counts;
}

CatalogSummary summarize_catalog() {
    CatalogSummary s;
    for (const auto& c : count_categories()) s.categories.push_back(c);
    for (const FunctionInfo& f : function_catalog()) {
        // Passing over internal entries first makes total, described and core cover the same set
        // of functions.
        if (!listed(f)) continue;
        ++s.total;
        s.described += f.described;
        if (f.visibility == Visibility::Core) s.core.push_back(f.name);
    }
    return s;
}

FunctionsSelection render_functions_search(std::optional<std::string_view> word,
                                           std::optional<std::string_view> category, std::optional<std::size_t> limit,
                                           bool all) {
    // A word made of blanks alone is treated like no word at all.
    const std::string_view trimmed = word ? platform::trim_white_space(*word) : std::string_view();
    std::vector<const FunctionInfo*> selection;
    FunctionsEntries out;
    if (!trimmed.empty()) {
        // An exact name or alias replaces the search, so other names that resemble the word are
        // not listed beside it. listed() is not asked on this path.
        if (auto exact = build_entry(resolved_name(trimmed))) {
            // The selection keeps a raw pointer to the entry that `exact` owns. Copying or moving
            // the shared_ptr leaves the entry at its address, so the pointer stays good.
            out.exact = std::make_shared<const FunctionInfo>(std::move(*exact));
            selection.push_back(out.exact.get());
        } else {
            selection = search_catalog(trimmed);
        }
    } else {
        // With no word, no category and no --all the summary is returned, and the limit is not
        // used.
        if (!category && !all) return summarize_catalog();
        for (const FunctionInfo& f : function_catalog()) {
            if (listed(f)) selection.push_back(&f);
        }
        // The sort is stable, so functions of equal rank keep their catalogue order. Search
        // results skip this step and stay in the order search_catalog gave them.
        std::stable_sort(selection.begin(), selection.end(), [](const FunctionInfo* a, const FunctionInfo* b) {
            return visibility_rank(a->visibility) < visibility_rank(b->visibility);
        });
    }
    if (category) {
        const std::string lowered = platform::lowercase(platform::trim_white_space(*category));
        const auto name = unique_category(lowered);
        if (!name) return NoUniqueCategory{lowered};
        // The filter applies to an exact hit too: if that function belongs to another category,
        // the list ends up empty.
        std::erase_if(selection, [&](const FunctionInfo* f) { return f->category != *name; });
    }
    // The limit comes after the category filter, so `more` counts matching entries alone. With 50
    // selected and a limit of 20, `more` is 30; with exactly 20 selected it is 0 and the resize
    // changes nothing.
    if (limit && selection.size() >= *limit) {
        out.more = selection.size() - *limit;
        selection.resize(*limit);
    }
    out.entries = std::move(selection);
    return out;
}

std::string render_functions_list(const CatalogSummary& summary) {
    std::vector<std::string> lines;
    lines.push_back(l10n::render(Text::message("output-functions-summary")
                                     .arg("total", summary.total)
                                     .arg("categories", summary.categories.size())));
    std::size_t width = 0;
    // The widest name is found first, because the padding of the first line already depends on it.
    for (const auto& [name, count] : summary.categories) width = std::max(width, platform::count_chars(name));
    for (const auto& [name, count] : summary.categories)
        lines.push_back(fmt::format("  {}  {}", padded(name, width), count));
    lines.push_back(l10n::render(Text::message("output-functions-core").arg("count", summary.core.size())));
    std::map<std::string, std::vector<std::string>> by_category;
    for (const std::string& name : summary.core) {
        // The summary holds names without their category, so the entry is looked up again. A name
        // that has no entry gets no place in the grouped lines.
        if (const FunctionInfo* f = entry_named(resolved_name(name))) by_category[f->category].push_back(name);
    }
    for (const auto& [name, core] : by_category) lines.push_back("  " + name + ": " + join(core, ", "));
    return join(lines, "\n");
}

std::string render_function_detail(std::span<const FunctionInfo* const> entries, std::size_t more) {
    // One entry takes the detailed form. An empty list goes on below and gives an empty text, or
    // just the line about `more`.
    if (entries.size() == 1) return one_entry(*entries.front());
    std::vector<std::string> lines;
    std::size_t width = 0;
    for (const FunctionInfo* f : entries) width = std::max(width, platform::count_chars(f->name));
    for (const FunctionInfo* f : entries) {
        lines.push_back(
            padded(f->name, width) + "  " +
            (f->summary.empty() ? l10n::render(Text::message("output-functions-no-description")) : f->summary));
    }
    if (more > 0) lines.push_back(l10n::render(Text::message("output-functions-more").arg("count", more)));
    return join(lines, "\n");
}

JsonValue render_functions_json(std::span<const FunctionInfo* const> entries, std::size_t more) {
    JsonValue out = JsonValue::object();
    JsonValue functions = JsonValue::array();
    for (const FunctionInfo* f : entries) functions.push_back(entry_json(*f));
    out["functions"] = std::move(functions);
    if (more > 0) out["more"] = more;
    return out;
}

}  // namespace tessarin::assist
