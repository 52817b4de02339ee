/*
 * Builds the schema document of a chosen root type and supplies the two schemas that are not
 * generated from a record table. `root_document` starts a fresh context and reaches the `Handmade`
 * builders through the members that use those types. The specialisations must therefore be
 * declared before `schema_document` instantiates it.
 */
#include "protocol/schema.hpp"

#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "protocol/account_codec.hpp"
#include "protocol/error_codec.hpp"
#include "protocol/query_codec.hpp"
#include "protocol/response_codec.hpp"
#include "protocol/schema_context.hpp"
#include "protocol/usage_codec.hpp"

namespace tessarin::protocol::schema {

/// A level's name or a number of credits, with the description first.
template <>
struct Handmade<EffortChoice> {
    static constexpr std::string_view name = "EffortChoice";
    static JsonValue build(SchemaContext&) {
        std::vector<std::string_view> levels;
        for (const auto& entry : Enum<Effort>::names) {
            // The catch-all value is left out, so the schema lists only the names of the other
            // levels.
            if (entry.value != Enum<Effort>::catch_all) levels.push_back(entry.name);
        }
        JsonValue credits{{"type", "integer"},
                          {"minimum", EffortChoice::schema_minimum_credits},
                          {"maximum", std::numeric_limits<std::uint32_t>::max()}};
        JsonValue schema{{"description", std::string(EffortChoice::description)}};
        // "oneOf" needs exactly one match; one branch takes strings and the other integers, so no
        // value fits both.
        schema["oneOf"] = JsonValue::array({value_list_schema(levels), std::move(credits)});
        return schema;
    }
};

template <>
struct Handmade<UsageNotice> {
    static constexpr std::string_view name = "UsageNotice";
    static JsonValue build(SchemaContext& context) {
        return tagged_schema<UsageNotice::Variant>(context, UsageNotice::description);
    }
};

}  // namespace tessarin::protocol::schema

namespace tessarin::protocol {

AnyValue schema_document(SchemaRoot root) {
    switch (root) {
        case SchemaRoot::request:
            return schema::root_document<QueryRequest>();
        case SchemaRoot::response:
            return schema::root_document<QueryResponse>();
        case SchemaRoot::error:
            return schema::root_document<ErrorBody>();
        case SchemaRoot::me:
            return schema::root_document<Me>();
    }
    // Reached only when `root` holds a value outside the enumerators, such as a cast integer.
    return schema::root_document<QueryRequest>();
}

}  // namespace tessarin::protocol
