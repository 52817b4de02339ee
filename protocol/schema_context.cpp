/*
 * Assembles JSON Schema fragments as value trees and gives each named type one definition per
 * context. A member's schema is decorated first and then moved into its record, while a named type
 * goes through `SchemaContext::named`, whose builder can call back into the same context for
 * further types. `finish_document` comes last, once the root's builder has run, because only then
 * are the definitions complete.
 */
#include "protocol/schema_context.hpp"

#include <algorithm>
#include <cctype>

namespace tessarin::protocol::schema {

const std::string_view meta_schema = "https://json-schema.org/draft/2020-12/schema";

JsonValue object_schema(bool deny_unknown) {
    JsonValue schema{{"type", "object"}};
    if (deny_unknown) schema["additionalProperties"] = false;
    return schema;
}

void add_property(JsonValue& record, std::string_view key, bool required, JsonValue member) {
    const std::string name(key);
    if (!record.contains("properties")) record["properties"] = JsonValue::object();
    // A repeated key replaces the earlier property, but a required one would be listed twice in
    // "required", so callers add each key once.
    record["properties"][name] = std::move(member);
    if (!required) return;
    if (!record.contains("required")) record["required"] = JsonValue::array();
    record["required"].push_back(name);
}

void set_description(JsonValue& schema, std::string_view text) {
    if (!text.empty()) schema["description"] = std::string(text);
}

void set_default(JsonValue& schema, JsonValue value) { schema["default"] = std::move(value); }

namespace {

// Accepts a list of types too, because `optional_schema` turns "integer" into ["integer", "null"]
// and a limit is set after that.
bool names_number(const JsonValue& type) {
    const auto number = [](const JsonValue& word) { return word == "integer" || word == "number"; };
    if (type.is_string()) return number(type);
    return type.is_array() && std::any_of(type.begin(), type.end(), number);
}

}  // namespace

void set_limit(JsonValue& schema, std::string_view keyword, std::int64_t value) {
    // References, "anyOf" schemas and `true` have no "type" of their own and are left unchanged.
    if (!schema.is_object() || !schema.contains("type") || !names_number(schema["type"])) return;
    schema[std::string(keyword)] = value;
}

JsonValue optional_schema(JsonValue inner) {
    // `true` already accepts null.
    if (inner.is_boolean()) return inner;
    if (inner.is_object() && inner.contains("type") && inner["type"].is_string()) {
        // Other keywords stay: {"type": "integer", "minimum": 0} keeps its minimum, which does not
        // apply to null.
        inner["type"] = JsonValue::array({inner["type"], "null"});
        return inner;
    }
    // A reference, or a schema with no single type to widen.
    return JsonValue{{"anyOf", JsonValue::array({std::move(inner), JsonValue{{"type", "null"}}})}};
}

JsonValue value_list_schema(std::span<const std::string_view> names) {
    JsonValue list = JsonValue::array();
    for (const auto name : names) list.push_back(std::string(name));
    return JsonValue{{"type", "string"}, {"enum", std::move(list)}};
}

JsonValue value_schema(std::string_view name, std::string_view description) {
    JsonValue schema{{"type", "string"}, {"const", std::string(name)}};
    set_description(schema, description);
    return schema;
}

JsonValue one_of(std::vector<JsonValue> schemas) {
    JsonValue list = JsonValue::array();
    for (auto& schema : schemas) list.push_back(std::move(schema));
    return JsonValue{{"oneOf", std::move(list)}};
}

void tag_variant(JsonValue& schema, std::string_view tag, std::string_view name) {
    const std::string key(tag);
    // Replaces the "null" that a variant without members starts with.
    schema["type"] = "object";
    // Rebuilt from empty, since adding the tag to the existing object would put it last. A member
    // named like the tag would overwrite the tag's schema.
    JsonValue properties = JsonValue::object();
    properties[key] = value_schema(name, {});
    if (schema.contains("properties")) {
        for (auto& [member, value] : schema["properties"].items()) properties[member] = std::move(value);
    }
    schema["properties"] = std::move(properties);
    JsonValue required = JsonValue::array({key});
    if (schema.contains("required")) {
        for (auto& member : schema["required"]) required.push_back(std::move(member));
    }
    schema["required"] = std::move(required);
}

JsonValue enumeration_schema(std::span<const ValueDoc> values, std::string_view description) {
    std::vector<std::string_view> plain;
    for (const auto& value : values) {
        if (value.description.empty()) plain.push_back(value.name);
    }
    JsonValue schema;
    // With a undescribed and b described, the sizes are 1 and 2, giving a "oneOf" of an "enum"
    // holding a and a "const" for b.
    if (plain.size() == values.size()) {
        schema = value_list_schema(plain);
    } else {
        std::vector<JsonValue> members;
        if (!plain.empty()) members.push_back(value_list_schema(plain));
        for (const auto& value : values) {
            if (!value.description.empty()) members.push_back(value_schema(value.name, value.description));
        }
        schema = one_of(std::move(members));
    }
    set_description(schema, description);
    return schema;
}

// For example, "A/B c" becomes "#/$defs/A~1B%20c".
std::string definition_ref(std::string_view name) {
    // RFC 3986 lets these stand in a fragment as they are; "~" and "/" are
    // escaped first, as a JSON pointer token needs.
    static constexpr std::string_view kept = "-._~!$&'()*+,;=:@?";
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out = "#/$defs/";
    for (const char c : name) {
        // Unsigned, because a negative `char` is not a valid argument for `std::isalnum` and would
        // index outside `hex`.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '~') {
            out += "~0";
        } else if (c == '/') {
            out += "~1";
        } else if ((byte < 0x80 && std::isalnum(byte)) || kept.find(c) != std::string_view::npos) {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
    }
    return out;
}

JsonValue SchemaContext::named(TypeKey key, std::string_view name, Builder build) {
    if (key == root_) return JsonValue{{"$ref", "#"}};
    // Searched by type rather than by name, as two types may share a name.
    for (const auto& [known, entry] : registered_) {
        if (known == key) return JsonValue{{"$ref", definition_ref(entry)}};
    }
    std::string entry(name);
    // If "Foo" is taken, the next type of that name becomes "Foo2", then "Foo3".
    for (int n = 2; definitions_.contains(entry); ++n) entry = std::string(name) + std::to_string(n);
    // Registered before `build` runs, so a type that contains itself finds its own reference
    // instead of recursing without end.
    registered_.emplace_back(key, entry);
    definitions_[entry] = false;  // holds the entry's place while its schema is built
    JsonValue schema = build(*this);
    // Looked up again by name, since `build` may have added definitions meanwhile.
    definitions_[entry] = std::move(schema);
    return JsonValue{{"$ref", definition_ref(entry)}};
}

JsonValue finish_document(JsonValue schema, std::string_view title, JsonValue definitions) {
    if (!schema.contains("title")) schema["title"] = std::string(title);
    schema["$schema"] = std::string(meta_schema);
    if (!definitions.empty()) schema["$defs"] = std::move(definitions);
    return schema;
}

}  // namespace tessarin::protocol::schema
