#include "assist/catalog_docs.hpp"

#include <fmt/format.h>

#include "assist/catalog_data.hpp"
#include "protocol/json_value.hpp"

namespace tessarin::assist {

namespace {

using protocol::JsonValue;

struct CategoryRow {
    std::string_view key;
    std::string_view name;
};

constexpr std::array<CategoryRow, kCategoryCount> kCategories{{
    {"calculus", "Calculus"},
    {"series_and_sums", "Series and sums"},
    {"equation_solving", "Equation solving"},
    {"optimization", "Optimization"},
    {"differential_and_difference_equations", "Differential and difference equations"},
    {"linear_algebra", "Linear algebra"},
    {"algebra", "Algebra"},
    {"elementary_functions", "Elementary functions"},
    {"trigonometry", "Trigonometry"},
    {"special_functions", "Special functions"},
    {"transforms", "Transforms"},
    {"number_theory", "Number theory"},
    {"abstract_algebra", "Abstract algebra"},
    {"probability_and_stochastic_processes", "Probability and stochastic processes"},
    {"logic_and_comparison", "Logic and comparison"},
    {"lists", "Lists"},
    {"strings", "Strings"},
    {"programming", "Programming"},
    {"assumptions", "Assumptions"},
    {"numerical_computation", "Numerical computation"},
    {"presentation", "Presentation"},
    {"language", "Language"},
}};

constexpr std::array<std::string_view, 4> kVisibilityNames{"core", "advanced", "internal", "unknown"};

using Error = std::string;

// Reads the members of `object`, handing each to `member(key, value)`, which
// returns false for a key it does not know.
template <class F>
std::expected<void, Error> read_members(const JsonValue& object, std::string_view what, F&& member) {
    if (!object.is_object()) return std::unexpected(fmt::format("{} is not an object", what));
    for (const auto& [key, value] : object.items()) {
        auto ok = member(key, value);
        if (!ok) return std::unexpected(fmt::format("{}: {}", what, ok.error()));
    }
    return {};
}

std::expected<void, Error> read_string(const JsonValue& v, std::string_view key, std::string& out) {
    if (!v.is_string()) return std::unexpected(fmt::format("`{}` is not a string", key));
    out = v.get<std::string>();
    return {};
}

std::expected<void, Error> read_bool(const JsonValue& v, std::string_view key, bool& out) {
    if (!v.is_boolean()) return std::unexpected(fmt::format("`{}` is not a boolean", key));
    out = v.get<bool>();
    return {};
}

std::expected<void, Error> read_strings(const JsonValue& v, std::string_view key, std::vector<std::string>& out) {
    if (!v.is_array()) return std::unexpected(fmt::format("`{}` is not a list", key));
    for (const JsonValue& item : v) {
        if (!item.is_string()) return std::unexpected(fmt::format("`{}` holds a value that is not a string", key));
        out.push_back(item.get<std::string>());
    }
    return {};
}

std::expected<void, Error> unknown_member(std::string_view key) {
    return std::unexpected(fmt::format("unknown member `{}`", key));
}

std::expected<ParamDoc, Error> read_param(const JsonValue& v, std::string_view what) {
    ParamDoc p;
    bool named = false;
    auto ok = read_members(v, what, [&](const std::string& key, const JsonValue& value) -> std::expected<void, Error> {
        if (key == "name") {
            named = true;
            return read_string(value, key, p.name);
        }
        if (key == "about") return read_string(value, key, p.about);
        if (key == "shapes") {
            std::vector<std::string> keys;
            if (auto r = read_strings(value, key, keys); !r) return r;
            for (const std::string& k : keys) {
                const auto shape = shape_from_key(k);
                if (!shape) return std::unexpected(fmt::format("unknown shape `{}`", k));
                p.shapes.push_back(*shape);
            }
            return {};
        }
        return unknown_member(key);
    });
    if (!ok) return std::unexpected(ok.error());
    if (!named) return std::unexpected(fmt::format("{}: `name` is missing", what));
    return p;
}

std::expected<VariantDoc, Error> read_variant(const JsonValue& v, std::string_view function, std::string_view what) {
    VariantDoc form;
    form.name = function;
    auto ok = read_members(v, what, [&](const std::string& key, const JsonValue& value) -> std::expected<void, Error> {
        if (key == "name") return read_string(value, key, form.name);
        if (key == "about") return read_string(value, key, form.about);
        if (key == "examples") return read_strings(value, key, form.examples);
        if (key == "rest") return read_bool(value, key, form.rest);
        if (key == "params") {
            if (!value.is_array()) return std::unexpected("`params` is not a list");
            for (const JsonValue& item : value) {
                auto p = read_param(item, fmt::format("parameter {}", form.params.size()));
                if (!p) return std::unexpected(p.error());
                form.params.push_back(std::move(*p));
            }
            return {};
        }
        return unknown_member(key);
    });
    if (!ok) return std::unexpected(ok.error());
    return form;
}

std::expected<syntax::ArityRange, Error> read_arity(const JsonValue& v) {
    const auto whole = [](const JsonValue& n) { return n.is_number_unsigned(); };
    if (!v.is_array() || v.size() != 2 || !whole(v[0]) || !(whole(v[1]) || v[1].is_null())) {
        return std::unexpected("`arity_override` is not [least, most] with most a whole number or null");
    }
    syntax::ArityRange range{v[0].get<std::uint64_t>(),
                             v[1].is_null() ? syntax::kUnbounded : v[1].get<std::uint64_t>()};
    if (range.most < range.least) return std::unexpected("`arity_override` has most below least");
    return range;
}

std::expected<FunctionDoc, Error> read_record(const JsonValue& v, std::size_t index) {
    FunctionDoc doc;
    // The name is read first so that every later error can name the record.
    if (v.is_object()) {
        if (auto it = v.find("name"); it != v.end() && it->is_string()) doc.name = it->get<std::string>();
    }
    if (doc.name.empty()) return std::unexpected(fmt::format("record {}: `name` is missing or empty", index));
    const std::string what = fmt::format("record {} ({})", index, doc.name);
    std::vector<const JsonValue*> forms;
    auto ok = read_members(v, what, [&](const std::string& key, const JsonValue& value) -> std::expected<void, Error> {
        if (key == "name") return {};
        if (key == "summary") {
            std::string text;
            if (auto r = read_string(value, key, text); !r) return r;
            doc.summary = std::move(text);
            return {};
        }
        if (key == "steps") return read_bool(value, key, doc.steps);
        if (key == "visibility") {
            std::string name;
            if (auto r = read_string(value, key, name); !r) return r;
            const auto vis = visibility_from_name(name);
            if (!vis) return std::unexpected(fmt::format("unknown visibility `{}`", name));
            doc.visibility = *vis;
            return {};
        }
        if (key == "arity_override") {
            auto range = read_arity(value);
            if (!range) return std::unexpected(range.error());
            doc.arity_override = *range;
            return {};
        }
        if (key == "variants") {
            if (!value.is_array()) return std::unexpected("`variants` is not a list");
            for (const JsonValue& item : value) forms.push_back(&item);
            return {};
        }
        return unknown_member(key);
    });
    if (!ok) return std::unexpected(ok.error());
    for (const JsonValue* item : forms) {
        auto form = read_variant(*item, doc.name, fmt::format("{}, form {}", what, doc.variants.size()));
        if (!form) return std::unexpected(form.error());
        doc.variants.push_back(std::move(*form));
    }
    return doc;
}

}  // namespace

std::string_view visibility_name(Visibility visibility) {
    const auto i = static_cast<std::size_t>(visibility);
    return i < kVisibilityNames.size() ? kVisibilityNames[i] : kVisibilityNames[3];
}

std::optional<Visibility> visibility_from_name(std::string_view name) {
    for (std::size_t i = 0; i < kVisibilityNames.size(); ++i) {
        if (kVisibilityNames[i] == name) return static_cast<Visibility>(i);
    }
    return std::nullopt;
}

std::string_view category_name(std::size_t category) {
    return category < kCategoryCount ? kCategories[category].name : std::string_view();
}

std::string_view category_key(std::size_t category) {
    return category < kCategoryCount ? kCategories[category].key : std::string_view();
}

std::expected<std::vector<FunctionDoc>, std::string> read_function_docs(std::string_view json) {
    auto value = protocol::parse_json_text(json);
    if (!value) return std::unexpected(value.error().to_string());
    if (!value->is_array()) return std::unexpected("the records are not a list");
    std::vector<FunctionDoc> out;
    out.reserve(value->size());
    for (const JsonValue& item : *value) {
        auto doc = read_record(item, out.size());
        if (!doc) return std::unexpected(doc.error());
        out.push_back(std::move(*doc));
    }
    return out;
}

std::span<const FunctionDoc> documentation(std::size_t category) {
    // A file that cannot be read leaves its category empty: its functions then
    // appear as undocumented built-ins rather than taking the program down.
    // The tests read every shipped file strictly.
    static const std::array<std::vector<FunctionDoc>, kCategoryCount> lists = [] {
        std::array<std::vector<FunctionDoc>, kCategoryCount> all;
        for (std::size_t c = 0; c < kCategoryCount; ++c) {
            const std::string path = fmt::format("docs/{}.json", kCategories[c].key);
            if (auto docs = read_function_docs(embedded_file(path))) all[c] = std::move(*docs);
        }
        return all;
    }();
    if (category >= kCategoryCount) return {};
    return lists[category];
}

}  // namespace tessarin::assist
