#pragma once

#include <cstdint>

#include "protocol/error_fwd.hpp"

namespace tessarin::protocol {

/// The roots of the JSON Schema documents of the wire types: the query
/// request, the query response, the error body and the account record.
enum class SchemaRoot : std::uint8_t { request, response, error, me };

/// The JSON Schema (draft 2020-12) document of one root, built in a context
/// of its own: the root's schema, then "title", "$schema" and "$defs".
AnyValue schema_document(SchemaRoot root);

}  // namespace tessarin::protocol
