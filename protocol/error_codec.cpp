#include "protocol/error_codec.hpp"

namespace tessarin::protocol {

ApiErrorField api_error_match_field_name(std::string_view key) noexcept {
    const std::size_t idx = codec::detail::match_field<ApiError>(key);
    return idx < 4 ? static_cast<ApiErrorField>(idx) : ApiErrorField::other;
}

JsonValue api_error_write_to_value(const ApiError& error) { return codec::write_to_value(error); }

void api_error_write_field_to_value(JsonValue& object, const ApiError& error) {
    object["error"] = api_error_write_to_value(error);
}

}  // namespace tessarin::protocol
