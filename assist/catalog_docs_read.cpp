/*
 * Parses a JSON text into documentation records and checks it strictly, giving up on the whole
 * text at the first error. read_function_docs passes each item to read_record, which reads its
 * forms with read_variant, which reads their parameters with read_param. These three go through
 * read_members with a function that picks a reader by key and refuses keys it does not know.
 * Errors are plain strings that gain a prefix on the way up, so the final message says where in
 * the text the fault lies.
 */
#include "assist/catalog_docs_read.hpp"

#include <fmt/format.h>

#include "protocol/json_value.hpp"

namespace tessarin::assist {

namespace {

using protocol::JsonValue;

using Error = std::string;

// Reads the members of `object`, handing each to `member(key, value)`, which
// returns false for a key it does not know.
template <class F>
std::expected<void, Error> read_members(const JsonValue& object, std::string_view what, F&& member) {
    if (!object.is_object()) return std::unexpected(fmt::format("{} is not an object", what));
    for (const auto& [key, value] : object.items()) {
        auto ok = member(key, value);
        // `member` reports an unknown key as an error like any other. The first error ends the
        // reading and gets `what` in front, so nested calls build a path such as "record 3 (abs),
        // form 0: parameter 1: unknown member `x`".
        if (!ok) return std::unexpected(fmt::format("{}: {}", what, ok.error()));
    }
    return {};
}

// The key serves only for the message. On an error `out` keeps its old value, so a default set by
// the caller survives.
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

// Appends to `out`, and on a bad item leaves the earlier ones in it. The callers drop the object
// they are filling when this fails.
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

std::expected<ParamRecord, Error> read_param(const JsonValue& v, std::string_view what) {
    ParamRecord p;
    // Records that the member was present, not that it has text: an empty parameter name is
    // accepted, while read_record refuses an empty function name.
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

std::expected<VariantRecord, Error> read_variant(const JsonValue& v, std::string_view function, std::string_view what) {
    VariantRecord form;
    // Set before the members are read, so that a "name" member replaces it and a form without one
    // is written with the function's own name.
    form.name = function;
    auto ok = read_members(v, what, [&](const std::string& key, const JsonValue& value) -> std::expected<void, Error> {
        if (key == "name") return read_string(value, key, form.name);
        if (key == "about") return read_string(value, key, form.about);
        if (key == "examples") return read_strings(value, key, form.examples);
        if (key == "rest") return read_bool(value, key, form.rest);
        if (key == "params") {
            if (!value.is_array()) return std::unexpected("`params` is not a list");
            for (const JsonValue& item : value) {
                // The size before the push is the number of the item being read, counted from 0.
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
    // Accepts only numbers held as unsigned integers, which shuts out negative and fractional
    // ones.
    const auto whole = [](const JsonValue& n) { return n.is_number_unsigned(); };
    // The order matters: the type and size are tested before v[0] and v[1] are read.
    if (!v.is_array() || v.size() != 2 || !whole(v[0]) || !(whole(v[1]) || v[1].is_null())) {
        return std::unexpected("`arity_override` is not [least, most] with most a whole number or null");
    }
    // A null upper bound becomes kUnbounded: [1, null] means one argument or more, and [2, 2]
    // exactly two. A pair such as [3, 1] is refused below.
    syntax::ArityRange range{v[0].get<std::uint64_t>(),
                             v[1].is_null() ? syntax::kUnbounded : v[1].get<std::uint64_t>()};
    if (range.most < range.least) return std::unexpected("`arity_override` has most below least");
    return range;
}

std::expected<FunctionRecord, Error> read_record(const JsonValue& v, std::size_t index) {
    FunctionRecord doc;
    // The name is read first so that every later error can name the record.
    if (v.is_object()) {
        if (auto it = v.find("name"); it != v.end() && it->is_string()) doc.name = it->get<std::string>();
    }
    // Also catches an item that is not an object, since its name was never read. Only the index
    // can identify the record here.
    if (doc.name.empty()) return std::unexpected(fmt::format("record {}: `name` is missing or empty", index));
    const std::string what = fmt::format("record {} ({})", index, doc.name);
    // Pointers into `v`, which does not change while they are in use. The forms are read after
    // read_members returns, because an error raised inside it would get the record's prefix a
    // second time.
    std::vector<const JsonValue*> forms;
    auto ok = read_members(v, what, [&](const std::string& key, const JsonValue& value) -> std::expected<void, Error> {
        // Already read above, but it must still be accepted here, or it would be refused as an
        // unknown member.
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
        // No caller adds the record's name to these errors, so `what` is passed along inside the
        // form's own label, as in "record 3 (abs), form 0".
        auto form = read_variant(*item, doc.name, fmt::format("{}, form {}", what, doc.variants.size()));
        if (!form) return std::unexpected(form.error());
        doc.variants.push_back(std::move(*form));
    }
    return doc;
}

}  // namespace

std::expected<std::vector<FunctionRecord>, std::string> read_function_docs(std::string_view json) {
    auto value = protocol::parse_json_text(json);
    if (!value) return std::unexpected(value.error().to_string());
    if (!value->is_array()) return std::unexpected("the records are not a list");
    std::vector<FunctionRecord> out;
    out.reserve(value->size());
    for (const JsonValue& item : *value) {
        // One record is pushed for each item read, so the size is the index of the current item,
        // from 0.
        auto doc = read_record(item, out.size());
        if (!doc) return std::unexpected(doc.error());
        out.push_back(std::move(*doc));
    }
    // The records hold their own copies of the strings, so they outlive the parsed JSON value.
    return out;
}

}  // namespace tessarin::assist
