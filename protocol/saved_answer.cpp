/*
 * Writes a saved answer member by member into the caller's string, passing the request and the
 * response to their own writers, and reads one back whole through the codec.
 */
#include "protocol/saved_answer.hpp"

namespace tessarin::protocol {

namespace codec {

void write_saved_response(std::string& out, const QueryResponse& response) {
    JsonWrite<QueryResponse>::to_text(out, response);
}

void JsonWrite<Saved>::to_text(std::string& out, const Saved& saved) {
    TextObject object(out);
    // These keys repeat those of `json_fields` by hand, so a change to one needs the other.
    write_escaped_str(object.key("api"), saved.api);
    JsonWrite<QueryRequest>::to_text(object.key("request"), saved.request);
    write_saved_response(object.key("response"), saved.response);
    write_u64(object.key("at"), saved.at);
    object.end();
}

}  // namespace codec

void Saved::write_to_text(std::string& out, const Saved& saved) { codec::JsonWrite<Saved>::to_text(out, saved); }

JsonResult<Saved> Saved::read_from_text(std::string_view bytes) { return codec::read_from_text<Saved>(bytes); }

}  // namespace tessarin::protocol
