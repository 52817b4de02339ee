#include "protocol/saved_answer.hpp"

namespace tessarin::protocol {

namespace codec {

void write_saved_response(std::string& out, const QueryResponse& response) {
    using detail::fields_of;
    TextObject object(out);
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (
            [&] {
                constexpr auto& f = std::get<I>(fields_of<QueryResponse>);
                const bool always = f.name == "steps_available";
                if (always || !detail::holds_default<QueryResponse, I>(response)) {
                    const auto& member = response.*(f.member);
                    JsonWrite<std::remove_cvref_t<decltype(member)>>::to_text(object.key(f.name), member);
                }
            }(),
            ...);
    }(std::make_index_sequence<detail::field_count<QueryResponse>>{});
    object.end();
}

void JsonWrite<Saved>::to_text(std::string& out, const Saved& saved) {
    TextObject object(out);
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
