/*
 * Connects the response's read and write functions to the generic record codec, which works from
 * the response's field table. Values and buffered content are moved in, while text is read through
 * the caller's reader.
 */
#include "protocol/response_codec.hpp"

namespace tessarin::protocol {

JsonResult<QueryResponse> QueryResponse::read_from_value(JsonValue v) {
    return codec::read_record_from_value<QueryResponse>(std::move(v));
}

JsonResult<QueryResponse> QueryResponse::read_from_text(JsonReader& r) {
    return codec::read_record_from_text<QueryResponse>(r);
}

JsonResult<QueryResponse> QueryResponse::read_from_content(Content c) {
    return codec::read_record_from_content<QueryResponse>(std::move(c));
}

JsonValue QueryResponse::write_to_value(const QueryResponse& response) { return codec::write_to_value(response); }

}  // namespace tessarin::protocol
